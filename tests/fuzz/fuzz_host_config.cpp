// The host configuration file and the command line: any text gives options or an error that
// names the file and line; a com device that names the simulated box has its key list parsed
// the same way the port factory parses it.
#include "platform/box/sim_box.h"
#include "platform/host_options.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pk7;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytesOf(data, size);
    const ParsedOptions file = parseHostConfig(text, "host.conf", "/home/observer");
    if (!file.ok()) FUZZ_CHECK(file.error.rfind("host.conf:", 0) == 0, file.error);

    // The same bytes as a command line, one argument a line.
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        args.emplace_back(text.substr(start, end - start));
    args.emplace_back(text.substr(start));
    const ParsedOptions line = parseCommandLine(args);
    const HostOptions merged = mergeOptions(file.options, line.options);

    for (const auto& device : merged.comDevices) {
        if (!device || !isSimSpec(*device)) continue;
        std::string error;
        const auto settings = parseSimSpec(*device, error);
        FUZZ_CHECK(settings.has_value() == error.empty(), error);
    }
    if (merged.scale)
        FUZZ_CHECK(*merged.scale >= 1 && *merged.scale <= 16, std::to_string(*merged.scale));
    return 0;
}
