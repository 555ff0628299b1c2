/*
 * Shows the framebuffer in an SDL window, collects keyboard, mouse and close events, and plays
 * speaker tones through SDL audio. open() builds a hidden window and show() reveals it; from then
 * on the caller must keep calling pump(), which feeds events into Impl, and refreshIfDue(), which
 * redraws when the picture, pointer or window has changed. Keys, button presses and close requests
 * wait in Impl until the caller takes them. The speaker works apart from the window; its callback
 * runs on SDL's audio thread and gets the frequency through an atomic.
 */
#include "platform/private/sdl_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/key_translation.h"

namespace pk7 {

namespace {

using Steady = std::chrono::steady_clock;
// At most about 60 refreshes a second: 1,000,000 / 16,667 is just under 60.
constexpr auto MIN_FRAME_INTERVAL = std::chrono::microseconds(16'667);

// SDL reads these hints while it initialises and creates renderers and textures, so they must be
// set before that.
void setHostHints() {
    // Our own handlers turn SIGINT and SIGTERM into Alt+X.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Without vsync a present does not wait for the monitor; MIN_FRAME_INTERVAL sets the pace
    // instead.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

// Works from key codes, which follow the keyboard layout, not from key positions. Letters come out
// in lower case with shift reported apart; digits and punctuation become Other.
KeyPress keyPressOf(const SDL_Keysym& sym) {
    KeyPress press;
    const SDL_Keycode code = sym.sym;
    if (code >= SDLK_a && code <= SDLK_z) {
        press.key = HostKey::Letter;
        press.letter = static_cast<char>('a' + (code - SDLK_a));
    } else if (code >= SDLK_F1 && code <= SDLK_F12) {
        press.key = HostKey::Function;
        press.function = 1 + static_cast<int>(code - SDLK_F1);
    } else {
        switch (code) {
            case SDLK_ESCAPE:
                press.key = HostKey::Escape;
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                press.key = HostKey::Enter;
                break;
            case SDLK_TAB:
                press.key = HostKey::Tab;
                break;
            case SDLK_BACKSPACE:
                press.key = HostKey::Backspace;
                break;
            case SDLK_UP:
                press.key = HostKey::Up;
                break;
            case SDLK_DOWN:
                press.key = HostKey::Down;
                break;
            case SDLK_LEFT:
                press.key = HostKey::Left;
                break;
            case SDLK_RIGHT:
                press.key = HostKey::Right;
                break;
            case SDLK_HOME:
                press.key = HostKey::Home;
                break;
            case SDLK_END:
                press.key = HostKey::End;
                break;
            case SDLK_PAGEUP:
                press.key = HostKey::PageUp;
                break;
            case SDLK_PAGEDOWN:
                press.key = HostKey::PageDown;
                break;
            case SDLK_INSERT:
                press.key = HostKey::Insert;
                break;
            case SDLK_DELETE:
                press.key = HostKey::Delete;
                break;
            default:
                press.key = HostKey::Other;
                break;
        }
    }
    press.shift = (sym.mod & KMOD_SHIFT) != 0;
    press.ctrl = (sym.mod & KMOD_CTRL) != 0;
    // Only the left Alt counts: on many layouts the right one is AltGr, which takes part in typing
    // ordinary characters.
    press.alt = (sym.mod & KMOD_LALT) != 0;
    return press;
}

// SDL numbers the middle button 2 and the right one 3, so the bits cannot come from a plain shift.
// Other buttons give 0, which leaves the masks in handle() unchanged.
int buttonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// The state behind the window. It refers to the caller's Graphics without copying it, so the
// screen must outlive the window.
struct SdlWindow::Impl {
    const Graphics& screen;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int scale = 1;
    bool fullScreen = false;
    bool shown = false;

    std::deque<std::uint8_t> keys;
    // Set when a key press does not take its text, so that the text event SDL may send for the
    // same key is not queued as a second key.
    bool dropNextText = false;
    // The button part stays 0 here; readMouse() fills it in from the two masks below.
    MouseReading mouse{320, 300, 0};
    int heldButtons = 0;
    // Buttons pressed since the last readMouse(), kept even after release so that a quick click is
    // not missed.
    int latchedButtons = 0;
    int closeRequests = 0;

    bool pointerVisible = false;
    bool pointerApplied = true;  // SDL starts with its cursor shown
    std::uint64_t shownGeneration = ~std::uint64_t{0};
    bool exposed = true;
    Steady::time_point lastFrame{};
    std::uint64_t frames = 0;
    std::array<Uint32, 16> palette{};

    explicit Impl(const Graphics& g) : screen(g) {}
    // The texture goes before its renderer and the renderer before its window. The last call
    // balances the SDL_InitSubSystem in open(), so an Impl may be created only after that has
    // succeeded.
    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                ++closeRequests;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_SHOWN)
                    exposed = true;
                break;
            case SDL_KEYDOWN: {
                // SDL sends a key press before the text it produces. Each press sets dropNextText
                // afresh, so a key that produced no text cannot swallow the text of a later one.
                KeyTranslation t = translateKeyPress(keyPressOf(e.key.keysym));
                dropNextText = !t.takesText;
                // Auto-repeat is ignored, or holding the key would flip the mode back and forth.
                if (t.action == HostAction::ToggleFullScreen && e.key.repeat == 0) {
                    fullScreen = !fullScreen;
                    SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                    exposed = true;
                }
                for (char c : t.bytes) keys.push_back(static_cast<std::uint8_t>(c));
                break;
            }
            case SDL_TEXTINPUT:
                if (dropNextText) {
                    dropNextText = false;
                    break;
                }
                for (char c : translateTypedText(e.text.text))
                    keys.push_back(static_cast<std::uint8_t>(c));
                break;
            case SDL_MOUSEMOTION:
                // A pointer on the black border can be reported outside the picture; clamping
                // keeps x within 0 to 639 and y within 0 to 479.
                mouse.x = std::clamp(e.motion.x, 0, SCREEN_WIDTH - 1);
                mouse.y = std::clamp(e.motion.y, 0, SCREEN_HEIGHT - 1);
                break;
            case SDL_MOUSEBUTTONDOWN:
                mouse.x = std::clamp(e.button.x, 0, SCREEN_WIDTH - 1);
                mouse.y = std::clamp(e.button.y, 0, SCREEN_HEIGHT - 1);
                heldButtons |= buttonBit(e.button.button);
                latchedButtons |= buttonBit(e.button.button);
                break;
            case SDL_MOUSEBUTTONUP:
                heldButtons &= ~buttonBit(e.button.button);
                break;
            default:
                break;
        }
    }

    void present() {
        // The interval runs from the start of a refresh, so the rate holds at 60 a second.
        lastFrame = Steady::now();
        if (pointerApplied != pointerVisible) {
            SDL_ShowCursor(pointerVisible ? SDL_ENABLE : SDL_DISABLE);
            pointerApplied = pointerVisible;
        }
        void* raw = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &raw, &pitch) == 0) {
            const std::uint8_t* source = screen.pixels().data();
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                // SDL may pad the rows, so each one is found through pitch, which can be larger
                // than SCREEN_WIDTH * 4.
                auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(raw) + y * pitch);
                for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = palette[*source++ & 15];
            }
            SDL_UnlockTexture(texture);
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        shownGeneration = screen.generation();
        exposed = false;
        ++frames;
    }
};

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlWindow::~SdlWindow() = default;

std::unique_ptr<SdlWindow> SdlWindow::open(const Graphics& screen, const Settings& settings,
                                           std::string& error) {
    setHostHints();
    // Without a desktop SDL would fall back on an invisible offscreen window: a station that
    // shows nothing. Such a driver is taken only when asked for by name.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // SDL may return null here, which std::string must not be given.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!chosen && (driver == "offscreen" || driver == "dummy")) {
        // No Impl exists yet whose destructor would undo the initialisation.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display to show a window on";
        return nullptr;
    }
    // From here on Impl's destructor releases the video subsystem and whatever has been created,
    // so the failures below just return.
    auto impl = std::make_unique<Impl>(screen);
    int scale = settings.scale;
    // Zero or less picks the largest whole scale that fits: a usable area of 1920x1080 gives
    // min(1920 / 640, 1032 / 480) = min(3, 2) = 2, a 1280x960 window. A display too small for that
    // still gets 1.
    if (scale <= 0) {
        SDL_Rect usable{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        // Leave room for the title bar the desktop adds.
        scale = std::max(1, std::min(usable.w / SCREEN_WIDTH, (usable.h - 48) / SCREEN_HEIGHT));
    }
    impl->scale = scale;
    impl->window = SDL_CreateWindow(
        settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!impl->window) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(impl->window, SCREEN_WIDTH, SCREEN_HEIGHT);
    // Where no accelerated renderer can be created, the software one still gives a working window.
    impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED);
    if (!impl->renderer)
        impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->renderer) {
        error = SDL_GetError();
        return nullptr;
    }
    // The picture keeps its 640x480 proportions at a whole scale, black around it in full
    // screen; mouse events arrive in 640x480 coordinates.
    SDL_RenderSetLogicalSize(impl->renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
    SDL_RenderSetIntegerScale(impl->renderer, SDL_TRUE);
    impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!impl->texture) {
        error = SDL_GetError();
        return nullptr;
    }
    // Packs each colour as opaque ARGB to match the texture format: red AA, green 55, blue 00
    // becomes 0xFFAA5500.
    for (int i = 0; i < 16; ++i)
        impl->palette[i] = 0xFF000000u | (Uint32{PALETTE_RGB[i][0]} << 16) |
                           (Uint32{PALETTE_RGB[i][1]} << 8) | Uint32{PALETTE_RGB[i][2]};
    // SDL delivers SDL_TEXTINPUT events only while text input is on.
    SDL_StartTextInput();
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
}

// Draws at once, without waiting for the frame interval, so the window does not come up empty;
// calling it while shown does nothing.
void SdlWindow::show() {
    if (impl_->shown) return;
    impl_->shown = true;
    SDL_ShowWindow(impl_->window);
    SDL_RaiseWindow(impl_->window);
    refreshNow();
}

void SdlWindow::hide() {
    if (!impl_->shown) return;
    impl_->shown = false;
    SDL_HideWindow(impl_->window);
}

void SdlWindow::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) impl_->handle(event);
}

// The null event pointer leaves the event in SDL's queue for the next pump() to handle.
void SdlWindow::waitForEvent(int milliseconds) {
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

void SdlWindow::refreshIfDue() {
    Impl& w = *impl_;
    if (!w.shown) return;
    const bool changed = w.exposed || w.shownGeneration != w.screen.generation() ||
                         w.pointerApplied != w.pointerVisible;
    // A change that comes too early is not lost: the differences remain until a later call draws
    // them, and several changes within one interval share one frame.
    if (!changed || Steady::now() - w.lastFrame < MIN_FRAME_INTERVAL) return;
    w.present();
}

void SdlWindow::refreshNow() {
    if (impl_->shown) impl_->present();
}

// Hands out the queue itself, so whoever reads a key must also remove it.
std::deque<std::uint8_t>& SdlWindow::keys() {
    return impl_->keys;
}

// A left click pressed and released between two calls reads as 1 the first time and 0 the next; a
// button still down stays set through heldButtons.
MouseReading SdlWindow::readMouse() {
    MouseReading reading = impl_->mouse;
    reading.buttons = impl_->heldButtons | impl_->latchedButtons;
    impl_->latchedButtons = 0;
    return reading;
}

void SdlWindow::moveMouse(int x, int y) {
    Impl& w = *impl_;
    // The stored position changes even when the desktop pointer is left alone, so readMouse()
    // reports the new place until a mouse event changes it.
    w.mouse.x = std::clamp(x, 0, SCREEN_WIDTH - 1);
    w.mouse.y = std::clamp(y, 0, SCREEN_HEIGHT - 1);
    // Only a pointer that is over our window is moved: never steal it from another program.
    if (SDL_GetMouseFocus() == w.window) {
        int wx = 0, wy = 0;
        // SDL warps in window coordinates: at scale 2 with no border, (100, 50) becomes (200,
        // 100).
        SDL_RenderLogicalToWindow(w.renderer, static_cast<float>(w.mouse.x),
                                  static_cast<float>(w.mouse.y), &wx, &wy);
        SDL_WarpMouseInWindow(w.window, wx, wy);
    }
}

// Takes effect at the next refresh, where present() calls SDL_ShowCursor if the wanted and applied
// states differ.
void SdlWindow::setPointerVisible(bool visible) {
    impl_->pointerVisible = visible;
}

// Hands out one request per call, so two closes are seen as two.
bool SdlWindow::takeCloseRequest() {
    if (impl_->closeRequests == 0) return false;
    --impl_->closeRequests;
    return true;
}

int SdlWindow::scale() const {
    return impl_->scale;
}
std::uint64_t SdlWindow::framesShown() const {
    return impl_->frames;
}

namespace {

// The PC speaker: a square wave at the frequency last switched on, silence after toneOff.
class SdlSpeaker final : public Speaker {
  public:
    SdlSpeaker() = default;
    // Closing the device stops the callback, which uses this object's members, before they go
    // away.
    ~SdlSpeaker() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        if (audioInitialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void toneOn(int hertz) override {
        if (!opened_) open();
        // Stored before the device is resumed, so that the callback finds the new frequency. The
        // upper limit stays below half of 48,000 Hz, above which that sample rate cannot carry a
        // tone.
        hertz_.store(std::clamp(hertz, 0, 20000));
        if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
    }
    void toneOff() override {
        hertz_.store(0);
        // The callback plays silence until the device is paused at the next tone's end.
        if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
    }

  private:
    // The device is opened at the first tone, so a run that never sounds touches no audio.
    void open() {
        // Set before anything can fail, so a machine without sound is tried once and not again at
        // each tone.
        opened_ = true;
        // A machine without sound is silent, not an error: the audio libraries' own complaints
        // while they look for a device are kept off standard error.
        std::fflush(stderr);
        // Descriptor 2 itself is redirected, because C libraries write to it without going through
        // our streams. This affects the whole process while the device is being opened.
        const int savedStderr = ::dup(2);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0) ::dup2(devNull, 2);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            audioInitialised_ = true;
            SDL_AudioSpec wanted{};
            wanted.freq = SAMPLE_RATE;
            wanted.format = AUDIO_S16SYS;
            wanted.channels = 1;
            // 512 samples at 48,000 Hz last about 10.7 ms; fill() reads the frequency once per
            // buffer, so a change is picked up in steps of that length.
            wanted.samples = 512;
            wanted.callback = &SdlSpeaker::fill;
            wanted.userdata = this;
            SDL_AudioSpec got{};
            // The 0 allows no changes to the wanted format, so SDL converts for the hardware and
            // fill() can rely on mono 16-bit samples.
            device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
            if (device_ != 0) sampleRate_ = got.freq;
        }
        std::fflush(stderr);
        if (savedStderr >= 0) {
            ::dup2(savedStderr, 2);
            ::close(savedStderr);
        }
        if (devNull >= 0) ::close(devNull);
    }

    static constexpr int SAMPLE_RATE = 48000;
    static constexpr Sint16 AMPLITUDE = 6000;

    // phase_ is the position within one wave period, from 0 to 1. At 1000 Hz and 48,000 samples a
    // second it grows by 1/48 per sample, giving about 24 samples high and 24 low. It carries over
    // between calls, so the wave does not jump where two buffers meet.
    static void fill(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlSpeaker*>(userdata);
        auto* samples = reinterpret_cast<Sint16*>(stream);
        const int count = length / static_cast<int>(sizeof(Sint16));
        const int hertz = self->hertz_.load();
        for (int i = 0; i < count; ++i) {
            if (hertz <= 0) {
                samples[i] = 0;
                continue;
            }
            self->phase_ += static_cast<double>(hertz) / self->sampleRate_;
            // One subtraction is enough: even at 20,000 Hz and 48,000 samples a second the step is
            // about 0.42.
            if (self->phase_ >= 1.0) self->phase_ -= 1.0;
            samples[i] = self->phase_ < 0.5 ? AMPLITUDE : static_cast<Sint16>(-AMPLITUDE);
        }
    }

    bool opened_ = false;
    bool audioInitialised_ = false;
    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = SAMPLE_RATE;
    std::atomic<int> hertz_{0};
    double phase_ = 0;
};

}  // namespace

// The hints are set here too, because a run may use the speaker without opening a window, and they
// must be in place before the first tone initialises SDL.
std::unique_ptr<Speaker> makeSdlSpeaker() {
    setHostHints();
    return std::make_unique<SdlSpeaker>();
}

}  // namespace pk7
