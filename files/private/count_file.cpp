#include "files/private/count_file.h"

#include <vector>

#include "files/text_lines.h"

namespace pk7::count_file {

std::string unknownCounts(int lineCount) {
    std::string text;
    for (int i = 0; i < lineCount; ++i) text += std::to_string(i) + ";?\r\n";
    return text;
}

void rewriteCount(DriveC& drive, std::string_view dosPath, int lineCount, int index,
                  std::int16_t count) {
    const auto lines = readLines(readTextFile(drive, dosPath), static_cast<std::size_t>(lineCount));
    std::string text;
    for (int i = 0; i < lineCount; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        if (i == index) {
            text += std::to_string(i) + ";" + std::to_string(count);
        } else if (line.empty()) {
            text += std::to_string(i) + ";?";
        } else {
            text.append(line, 0, CARRIED_LINE_LENGTH);
        }
        text += "\r\n";
    }
    drive.writeFile(dosPath, text);
}

}  // namespace pk7::count_file
