#include "platform/port_factory.h"

#include "platform/box/audio_port.h"
#include "platform/box/pcm_port.h"
#include "platform/box/sim_box.h"
#include "platform/box/wav_port.h"
#include "platform/live/tty_port.h"

namespace pk7 {

std::unique_ptr<PortBackend> makePortBackend(std::string_view portName, std::string_view device,
                                             Clock& clock, PortSpecError& error) {
    error.message.clear();
    if (device == "none") return std::make_unique<NoPort>(clock);
    if (isSimSpec(device)) {
        std::string why;
        std::optional<SimBoxSettings> settings = parseSimSpec(device, why);
        if (!settings) {
            error.message = why;
            return nullptr;
        }
        auto box = std::make_unique<SimBox>(*settings, clock);
        if (!box->openTruth(why)) {
            error.message = "sim: truth=" + settings->truthPath + ": " + why;
            return nullptr;
        }
        return box;
    }
    if (isWavSpec(device)) {
        std::optional<WavSettings> settings = parseWavSpec(device, error.message);
        if (!settings) return nullptr;
        return WavPort::open(std::string(portName), *settings, clock, error.message);
    }
    if (isPcmSpec(device)) {
        std::optional<PcmSettings> settings = parsePcmSpec(device, error.message);
        if (!settings) return nullptr;
        return PcmPort::open(std::string(portName), *settings, clock, error.message);
    }
    if (isAudioSpec(device)) {
        std::optional<AudioSettings> settings = parseAudioSpec(device, error.message);
        if (!settings) return nullptr;
        return std::make_unique<AudioPort>(std::string(portName), *settings, clock,
                                           makeSdlAudioCapture());
    }
    if (device.empty()) {
        error.message =
            "no device given (a device path, sim[:...], audio[:...], wav:FILE, pcm:FILE|- or none)";
        return nullptr;
    }
    // Opened at first use, so ports the program never touches keep their lines as they are.
    std::optional<TtySettings> settings = parseTtyDevice(device, error.message);
    if (!settings) return nullptr;
    return std::make_unique<TtyPort>(std::string(portName), settings->path, clock, LinuxTtyCalls{},
                                     std::cerr, settings->readUs);
}

}  // namespace pk7
