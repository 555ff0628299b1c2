// Sound capture through SDL2: mono 32-bit float samples, converted by SDL from whatever the
// device gives, handed to the capture ring by SDL's audio thread.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/box/audio_port.h"

namespace pk7 {

namespace {

constexpr int WANTED_RATE_HZ = 48000;
// 5 ms at 48 kHz: a whole number of milliseconds, for drivers that pace by the millisecond.
constexpr int WANTED_CHUNK_SAMPLES = 240;

// The sound libraries' own complaints while they look for devices are kept off standard error;
// what went wrong is said once, in our words with SDL's reason.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0) {
            ::dup2(devNull, 2);
            ::close(devNull);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

bool initAudio(std::string& error) {
    // The host's own handlers turn SIGINT and SIGTERM into Alt+X; SDL must not take them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no sound system (") + SDL_GetError() + ")";
        return false;
    }
    return true;
}

class SdlAudioCapture final : public AudioCapture {
  public:
    ~SdlAudioCapture() override {
        close();
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(const std::string& device, CaptureRing& ring, std::string& error) override {
        close();
        if (!initialised_) {
            if (!initAudio(error)) return false;
            initialised_ = true;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = WANTED_RATE_HZ;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 1;
        wanted.samples = WANTED_CHUNK_SAMPLES;
        wanted.callback = &SdlAudioCapture::take;
        wanted.userdata = this;
        SDL_AudioSpec got{};
        {
            QuietStderr quiet;
            device_ = SDL_OpenAudioDevice(
                device.empty() ? nullptr : device.c_str(), 1, &wanted, &got,
                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        }
        if (device_ == 0) {
            error = std::string("cannot be opened (") + SDL_GetError() + ")";
            return false;
        }
        ring.reset(got.freq, got.samples);
        ring_ = &ring;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void close() override {
        if (device_ == 0) return;
        SDL_CloseAudioDevice(device_);  // waits for the audio thread
        device_ = 0;
        ring_ = nullptr;
    }

    bool gone() override {
        return device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    }

  private:
    static void SDLCALL take(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlAudioCapture*>(userdata);
        if (self->ring_ == nullptr || length <= 0) return;
        self->ring_->push(reinterpret_cast<const float*>(stream),
                          static_cast<std::size_t>(length) / sizeof(float), steadyNowNs());
    }

    bool initialised_ = false;
    SDL_AudioDeviceID device_ = 0;
    CaptureRing* ring_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioCapture> makeSdlAudioCapture() {
    return std::make_unique<SdlAudioCapture>();
}

std::string listAudioCaptureDevices() {
    std::string error;
    if (!initAudio(error)) return "No sound capture devices: " + error + "\n";
    std::string out;
    const char* driver = SDL_GetCurrentAudioDriver();
    out += std::string("Sound capture devices (sound system ") + (driver ? driver : "?") + "):\n";
    int count = 0;
    {
        QuietStderr quiet;
        count = SDL_GetNumAudioDevices(1);
    }
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name) out += std::string("  ") + name + "\n";
    }
    if (count <= 0) out += "  none found\n";
#if SDL_VERSION_ATLEAST(2, 24, 0)
    char* defaultName = nullptr;
    SDL_AudioSpec format{};
    if (SDL_GetDefaultAudioInfo(&defaultName, &format, 1) == 0 && defaultName) {
        out += std::string("Default: ") + defaultName + "\n";
        SDL_free(defaultName);
    }
#endif
    out += "Give --com1 audio for the default input, or --com1 \"audio:NAME\" for one of these.\n";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return out;
}

}  // namespace pk7
