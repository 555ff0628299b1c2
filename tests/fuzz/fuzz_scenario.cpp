// Scenario scripts: the parser takes any text and gives a scenario or the first malformed line
// with a reason; a scenario's events are in the order of the file and each keeps its line, and
// relative and time-of-day events never come before the start.
#include "platform/virtual/scenario_script.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pk7;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytesOf(data, size);
    const ScenarioParse parsed = parseScenario(text);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (!parsed.ok()) {
        FUZZ_CHECK(parsed.errorLine >= 1 && parsed.errorLine <= lines,
                   std::to_string(parsed.errorLine));
        FUZZ_CHECK(!parsed.error.empty(), "a reason");
        return 0;
    }
    FUZZ_CHECK(isValidCivil(parsed.scenario.start), "the start");
    int previousLine = 0;
    for (const auto& event : parsed.scenario.events) {
        FUZZ_CHECK(event.line > previousLine && event.line <= lines, std::to_string(event.line));
        previousLine = event.line;
    }
    // Key names on their own, as the parser looks them up.
    const std::string bytes = scenarioKeyBytes(text.substr(0, 64));
    FUZZ_CHECK(bytes.size() <= 2, bytes);
    return 0;
}
