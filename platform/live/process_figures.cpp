#include "platform/live/process_figures.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rmob_config.h"

namespace pk7 {

namespace {

std::string fileText(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The boot time of /proc/stat, Unix seconds.
std::optional<double> bootTime() {
    std::istringstream in(fileText("/proc/stat"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("btime ", 0) == 0) return std::stod(line.substr(6));
    return std::nullopt;
}

// Field 22 of /proc/self/stat, the start time in clock ticks after boot; the fields are
// counted after the command's closing bracket, which may itself hold spaces.
std::optional<double> startTime() {
    const std::string stat = fileText("/proc/self/stat");
    const std::size_t bracket = stat.rfind(')');
    const auto boot = bootTime();
    const long ticks = sysconf(_SC_CLK_TCK);
    if (bracket == std::string::npos || !boot || ticks <= 0) return std::nullopt;
    std::istringstream fields(stat.substr(bracket + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index)
        if (index == 22) return *boot + std::stod(field) / static_cast<double>(ticks);
    return std::nullopt;
}

std::optional<std::int64_t> residentBytes() {
    std::istringstream in(fileText("/proc/self/statm"));
    std::int64_t size = 0, resident = 0;
    const long page = sysconf(_SC_PAGESIZE);
    if (!(in >> size >> resident) || page <= 0) return std::nullopt;
    return resident * page;
}

std::optional<int> openFds() {
    std::error_code ec;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec))
        ++count;
    if (ec) return std::nullopt;
    // Less the descriptor the listing itself held open.
    return count > 0 ? count - 1 : 0;
}

}  // namespace

ProcessFigures readProcessFigures() {
    ProcessFigures figures;
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) == 0)
        figures.cpuSeconds = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    try {
        figures.startTimeSeconds = startTime();
    } catch (const std::exception&) {
        // A /proc that reads oddly leaves the figure out.
    }
    figures.residentBytes = residentBytes();
    figures.openFds = openFds();
    const auto stamp = uploadStampPath(processEnvironment());
    if (!stamp.empty()) figures.lastUpload = readUploadStamp(stamp);
    return figures;
}

}  // namespace pk7
