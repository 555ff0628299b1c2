// The drive C of the benchmarks' stations: the tree, an invented observer, an empty day marker
// and the settings given.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace pk7::bench {

// The lines given, each ended by CR LF.
inline std::string crlf(std::initializer_list<const char*> lines) {
    // An empty list gives an empty string; {"a", "b"} gives "a", CR LF, "b", CR LF.
    std::string out;
    for (const char* line : lines) out += std::string(line) + "\r\n";
    return out;
}

// Builds the tree under root and returns root, so a caller can pass the result straight on. Files
// already there are truncated and written again.
inline std::filesystem::path makeStationDrive(const std::filesystem::path& root,
                                              const std::string& settings) {
    namespace fs = std::filesystem;
    // The directories come first: an ofstream does not create missing parents, and a failed open
    // would go unnoticed here.
    for (const char* dir : {"sta", "sht", "rmob", "raw", "ndx"})
        fs::create_directories(root / "pelkorv7" / "datas" / dir);
    // Every value goes under the same [KEY] line, so only its position tells the entries apart:
    // keep the order.
    const char* values[] = {"Ann",
                            "Observer",
                            "France",
                            "Lyon",
                            "004",
                            "50",
                            "00",
                            "-",
                            "45",
                            "45",
                            "00",
                            "+",
                            "143.050",
                            "Yagi",
                            "045",
                            "10",
                            " ",
                            "FT817",
                            "Pelkor v 7.1 Software",
                            "Laptop"};
    std::string observer;
    for (const char* value : values) observer += "[KEY]\r\n" + std::string(value) + "\r\n";
    // Binary mode keeps CR LF as written, and the temporary stream closes at the end of the
    // statement.
    std::ofstream(root / "pelkorv7" / "OBSERVER.CFG", std::ios::binary) << observer;
    std::ofstream(root / "pelkorv7" / "sauve", std::ios::binary) << "";
    std::ofstream(root / "pelkorv7" / "PK7.CFG", std::ios::binary) << settings;
    return root;
}

}  // namespace pk7::bench
