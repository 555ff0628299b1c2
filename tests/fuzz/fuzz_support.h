// What the fuzz targets share: a drive C with the station's tree that lives for the whole
// fuzzing process, a virtual PC over it, and a check that stops the run on a broken promise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual/virtual_pc.h"
#include "state/app_state.h"
#include "tests/support/test_drive.h"

#define FUZZ_CHECK(condition, what)                                                      \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: broken promise: %s (%s)\n", __FILE__, __LINE__, \
                         #condition, std::string(what).c_str());                         \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

namespace pk7::fuzz {

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One drive for the process; a fresh virtual PC at `start` for each input that wants one.
struct FuzzStation {
    test::TestDrive drive;
    std::unique_ptr<VirtualPc> pc;
    std::unique_ptr<AppState> app;

    explicit FuzzStation(CivilDateTime start = {2004, 3, 9, 7, 15, 0}) { restart(start); }

    void restart(CivilDateTime start) {
        pc = std::make_unique<VirtualPc>(drive.root(), start);
        app = std::make_unique<AppState>();
    }
    Machine& machine() { return pc->machine; }
};

// The lines of a text each ended by CR LF; false when the text does not end with one or a
// lone CR or LF stands inside a line.
inline bool crlfLines(std::string_view text, std::vector<std::string>& lines) {
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) return false;
        std::string_view line = text.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string_view::npos) return false;
        lines.emplace_back(line);
        start = end + 2;
    }
    return true;
}

inline bool isTextValue(const std::string& value) {
    return value.size() <= 255 && value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace pk7::fuzz
