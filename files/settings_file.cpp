#include "files/settings_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/text_lines.h"
#include "state/echo_band.h"
#include "state/numbers.h"

namespace pk7 {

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
void loadSettings(const DriveC& drive, const LoadedSettings& parts) {
    Settings& settings = parts.settings;
    TextReader file(readTextFile(drive, SETTINGS_FILE), SETTINGS_FILE);
    settings.comPortName = file.readLine();
    settings.samplingCount = file.readReal();
    file.nextLine();
    settings.highThreshold = file.readInteger();
    file.nextLine();
    settings.lowThreshold = file.readInteger();
    file.nextLine();
    const std::string recording = file.readLine();
    settings.recordRaw = recording == "raw" || recording == "RAW";
    settings.scanTime = file.readInteger();
    file.nextLine();
    settings.pointPeriod = file.readReal();
    file.nextLine();
    settings.delayPoints = file.readInteger();
    file.nextLine();
    parts.trace.scanTimeKnown = scanTimeMark(settings.pointPeriod > 0 && settings.delayPoints > 0);
    if (settings.language != "FR" && settings.language != "GB") settings.language = file.readLine();
    settings.saveInterval = file.readInteger();
    file.nextLine();
    settings.beepOn = file.readLine() == "ON";

    for (ThresholdSide side : THRESHOLD_SIDES) {
        std::int16_t& threshold = thresholdOf(settings, side);
        if (!thresholdInRange(threshold)) threshold = DEFAULT_THRESHOLD;
    }
    if (settings.samplingCount > MAX_STORED_SAMPLING_COUNT) settings.samplingCount = 0;
}

namespace {

std::string settingsText(const Settings& settings) {
    std::string text;
    const auto line = [&text](std::string_view value) {
        text += value;
        text += "\r\n";
    };
    line(settings.comPortName);
    line(rightAligned(roundHalfAway(settings.samplingCount), 6));
    line(std::to_string(settings.highThreshold));
    line(std::to_string(settings.lowThreshold));
    line(settings.recordRaw ? "RAW" : "NO FILE");
    line(std::to_string(settings.scanTime));
    line(scientificText(settings.pointPeriod));
    line(std::to_string(settings.delayPoints));
    line(settings.language);
    line(std::to_string(settings.saveInterval));
    return text;
}

}  // namespace

void saveSettings(DriveC& drive, const Settings& settings) {
    drive.writeFile(SETTINGS_FILE, settingsText(settings));
}

void saveChangedSettings(DriveC& drive, const Settings& settings) {
    const std::string text = settingsText(settings);
    try {
        if (drive.readFile(SETTINGS_FILE, text.size() + 1) == text) return;
    } catch (const IoFailure&) {
        // Missing, too long or no regular file: written whole, as saveSettings would.
    }
    drive.writeFile(SETTINGS_FILE, text);
}

void writeSingleLineSettings(DriveC& drive, std::string_view line) {
    std::string text(line);
    text += "\r\n";
    drive.writeFile(SETTINGS_FILE, text);
}

void emptySettingsFile(DriveC& drive) {
    drive.writeFile(SETTINGS_FILE, "");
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
