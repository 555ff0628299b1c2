#include "core/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/text_lines.h"
#include "state/numbers.h"

namespace pk7 {

namespace {}  // namespace

// Layout of PK7.CFG, one value a line, CR LF after each:
//   COM1            port name, "*" none chosen, " " dropped
//     5129          sampling window, rounded, 6 wide
//   70              high threshold
//   70              low threshold
//   RAW             or "NO FILE"
//   30              scan time in seconds
//    1.1718750000E-01   seconds per point
//   10              dead time in points
//   GB              language, "}" while none is chosen
//   0               save interval in minutes
// and, only when added by hand, an eleventh line "ON" for the beep.
void loadSettings(Machine& pc, AppState& app) {
    TextReader file(readTextFile(*pc.drive, SETTINGS_FILE), SETTINGS_FILE);
    app.comPortName = file.readLine();
    app.samplingCount = file.readReal();
    file.nextLine();
    app.highThreshold = file.readInteger();
    file.nextLine();
    app.lowThreshold = file.readInteger();
    file.nextLine();
    const std::string recording = file.readLine();
    app.recordRaw = recording == "raw" || recording == "RAW";
    app.scanTime = file.readInteger();
    file.nextLine();
    app.pointPeriod = file.readReal();
    file.nextLine();
    app.delayPoints = file.readInteger();
    file.nextLine();
    app.scanTimeKnown = app.pointPeriod > 0 && app.delayPoints > 0 ? 100 : 0;
    if (app.language != "FR" && app.language != "GB") app.language = file.readLine();
    app.saveInterval = file.readInteger();
    file.nextLine();
    app.beepOn = file.readLine() == "ON";

    if (!thresholdInRange(app.highThreshold)) app.highThreshold = DEFAULT_THRESHOLD;
    if (!thresholdInRange(app.lowThreshold)) app.lowThreshold = DEFAULT_THRESHOLD;
    if (app.samplingCount > MAX_STORED_SAMPLING_COUNT) app.samplingCount = 0;
}

void saveSettings(Machine& pc, AppState& app) {
    std::string text;
    const auto line = [&text](std::string_view value) {
        text += value;
        text += "\r\n";
    };
    line(app.comPortName);
    line(rightAligned(roundHalfAway(app.samplingCount), 6));
    line(std::to_string(app.highThreshold));
    line(std::to_string(app.lowThreshold));
    line(app.recordRaw ? "RAW" : "NO FILE");
    line(std::to_string(app.scanTime));
    line(scientificText(app.pointPeriod));
    line(std::to_string(app.delayPoints));
    line(app.language);
    line(std::to_string(app.saveInterval));
    pc.drive->writeFile(SETTINGS_FILE, text);
}

void writeSingleLineSettings(Machine& pc, std::string_view line) {
    std::string text(line);
    text += "\r\n";
    pc.drive->writeFile(SETTINGS_FILE, text);
}

void emptySettingsFile(Machine& pc) {
    pc.drive->writeFile(SETTINGS_FILE, "");
}

std::string scientificText(double value) {
    if (!std::isfinite(value)) value = 0;
    std::string out(1, value < 0 ? '-' : ' ');
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return out + "0.0000000000E+00";

    // Enough exact decimal digits that the twelfth significant one is the true one.
    char expansion[96];
    std::snprintf(expansion, sizeof expansion, "%.60e", magnitude);
    std::string digits(1, expansion[0]);
    digits.append(expansion + 2, 10);
    int exponent = std::atoi(std::strchr(expansion, 'e') + 1);
    if (expansion[12] >= '5') {
        int i = 10;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
            digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        } else {
            ++digits[static_cast<std::size_t>(i)];
        }
    }
    out += digits[0];
    out += '.';
    out.append(digits, 1, std::string::npos);
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    const int exponentDigits = std::abs(exponent);
    if (exponentDigits < 10) out += '0';
    out += std::to_string(exponentDigits);
    return out;
}

}  // namespace pk7
