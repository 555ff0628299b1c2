#include "platform/live/sdl_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/key_translation.h"
#include "platform/live/quit_signals.h"

namespace pk7 {

namespace {

using Steady = std::chrono::steady_clock;

// Whether an OpenGL renderer runs on a software rasteriser (Mesa's llvmpipe or softpipe, as
// under Xvfb or without a graphics driver).
bool drawsInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (!std::string_view(info.name).starts_with("opengl")) return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    const unsigned char* text = getString(GL_RENDERER_NAME);
    if (!text) return false;
    const std::string_view name(reinterpret_cast<const char*>(text));
    return name.find("llvmpipe") != std::string_view::npos ||
           name.find("softpipe") != std::string_view::npos ||
           name.find("Software Rasterizer") != std::string_view::npos;
}

constexpr auto MIN_FRAME_INTERVAL = std::chrono::microseconds(16'667);
// With a desktop's driver the window thread sleeps in SDL until an event or a request comes;
// this is only a safety net, should a wake-up ever go missing.
constexpr int IDLE_WAIT_MS = 1000;
// Other drivers (dummy, offscreen) cannot be waited on without SDL polling every millisecond: the
// window thread takes their events this often instead.
constexpr auto EVENT_POLL_INTERVAL = std::chrono::milliseconds(10);

// Whether SDL_WaitEventTimeout sleeps on the driver's connection rather than polling.
bool driverWaitsForEvents() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::string_view(driver) == "x11" || std::string_view(driver) == "wayland");
}
// A caller that waits for the window (refreshNow, sync) gives up after this: a stuck driver must
// not stop the station.
constexpr auto WAIT_FOR_WINDOW_LIMIT = std::chrono::seconds(2);

void setHostHints() {
    // Once: the window thread reads the hints while the speaker is made later on another thread.
    static std::once_flag once;
    std::call_once(once, [] {
        // Our own handlers turn SIGINT and SIGTERM into Alt+X.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    });
}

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
    press.alt = (sym.mod & KMOD_LALT) != 0;
    return press;
}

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

// A picture on its way to the screen: the palette numbers and the pointer state that goes with it.
struct Frame {
    std::vector<std::uint8_t> pixels =
        std::vector<std::uint8_t>(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    std::uint64_t generation = 0;
    bool pointerVisible = false;
};

// Ends the window thread's wait in SDL: an event of our own, which SDL's handling passes by.
void pushWakeEvent() {
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
}

struct Point {
    int x = 0;
    int y = 0;
};

// What the program's thread and the window's thread hand each other; every field under `lock`.
// Neither side ever calls SDL while holding it.
struct Mailbox {
    std::mutex lock;
    std::condition_variable toWindow;    // a request came (drivers the thread cannot wait on)
    std::condition_variable fromWindow;  // the window opened, took input or served a sync

    // To the window.
    Frame pending;
    bool frameReady = false;  // `pending` holds a picture not taken yet
    bool wantShown = false;
    std::optional<Point> warpTo;
    bool stop = false;
    std::uint64_t syncAsked = 0;
    bool bellOnInput = false;  // the program sleeps on the bell for input: ring it when some comes

    // From the window.
    enum class Opening { Pending, Opened, Failed } opening = Opening::Pending;
    bool waitsInSdl = false;  // requests wake the window thread by an SDL event, not `toWindow`
    std::string openError;
    int scale = 1;
    std::deque<std::uint8_t> keys;
    Point mouse{320, 300};
    int heldButtons = 0;
    int latchedButtons = 0;  // pressed since the program's last pump
    int closeRequests = 0;
    std::uint64_t inputEvents = 0;  // key, mouse and close events taken so far
    std::uint64_t frames = 0;
    std::uint64_t syncDone = 0;
    SdlWindow::ShownPicture shown;
};

// All of SDL video: the window, its events, the renderer and the present. Used by one thread only,
// the one that opened it.
class SdlVideo {
  public:
    bool open(const SdlWindow::Settings& settings, bool driverChosen, int& scale,
              std::string& error);
    void close();
    // One turn: the program's requests, the pending events (with `takeEvents`), then the picture
    // when a new one came or the uncovered window needs it again.
    void serve(Mailbox& mail, bool takeEvents);
    // The window thread: opens, serves until stopped, closes.
    void run(Mailbox& mail, const SdlWindow::Settings& settings, bool driverChosen);

  private:
    void handle(const SDL_Event& e);
    void warp(Point to);
    void present();
    // The smallest rectangle holding every pixel of `front_` that differs from `onScreen_`.
    SDL_Rect changedPart() const;
    void readBackPicture();
    void publish(Mailbox& mail);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool videoInitialised_ = false;
    bool readBack_ = false;
    bool keepsPicture_ = false;           // the renderer draws into the window's own surface
    std::vector<std::uint8_t> onScreen_;  // the palette numbers presented last (keepsPicture_)
    std::array<Uint32, 16> palette_{};
    bool fullScreen_ = false;
    bool shown_ = false;
    bool exposed_ = true;
    bool pointerApplied_ = true;  // SDL starts with its cursor shown
    Frame front_;
    bool haveFront_ = false;
    Steady::time_point lastPresent_{};
    std::uint64_t frames_ = 0;
    std::uint64_t syncHandled_ = 0;
    SdlWindow::ShownPicture picture_;
    bool pictureChanged_ = false;

    // Input taken since the last publish.
    std::vector<std::uint8_t> keys_;
    bool dropNextText_ = false;
    Point mouse_{320, 300};
    bool mouseMoved_ = false;
    int heldButtons_ = 0;
    int pressedButtons_ = 0;
    int closeRequests_ = 0;
    std::uint64_t inputEvents_ = 0;
};

bool SdlVideo::open(const SdlWindow::Settings& settings, bool driverChosen, int& scale,
                    std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    videoInitialised_ = true;
    // Without a desktop SDL would fall back on an invisible offscreen window: a station that
    // shows nothing. Such a driver is taken only when asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
        close();
        error = "no display to show a window on";
        return false;
    }
    scale = settings.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        // Leave room for the title bar the desktop adds.
        scale = std::max(1, std::min(usable.w / SCREEN_WIDTH, (usable.h - 48) / SCREEN_HEIGHT));
    }
    window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window_) {
        SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH, SCREEN_HEIGHT);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        // A graphics library drawing in software costs several times SDL's own renderer on the
        // window's plain framebuffer for the same picture.
        if (renderer_ && drawsInSoftware(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        }
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_) {
        // The picture keeps its 640x480 proportions at a whole scale, black around it in full
        // screen; mouse events arrive in 640x480 coordinates.
        SDL_RenderSetLogicalSize(renderer_, SCREEN_WIDTH, SCREEN_HEIGHT);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    if (!texture_) {
        error = SDL_GetError();
        close();
        return false;
    }
    for (int i = 0; i < 16; ++i)
        palette_[i] = 0xFF000000u | (Uint32{PALETTE_RGB[i][0]} << 16) |
                      (Uint32{PALETTE_RGB[i][1]} << 8) | Uint32{PALETTE_RGB[i][2]};
    readBack_ = settings.readBack;
    SDL_RendererInfo info{};
    keepsPicture_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_StartTextInput();
    return true;
}

void SdlVideo::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoInitialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoInitialised_ = false;
}

void SdlVideo::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            ++closeRequests_;
            ++inputEvents_;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_SHOWN)
                exposed_ = true;
            break;
        case SDL_KEYDOWN: {
            KeyTranslation t = translateKeyPress(keyPressOf(e.key.keysym));
            dropNextText_ = !t.takesText;
            if (t.action == HostAction::ToggleFullScreen && e.key.repeat == 0) {
                fullScreen_ = !fullScreen_;
                SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                exposed_ = true;
            }
            for (char c : t.bytes) keys_.push_back(static_cast<std::uint8_t>(c));
            ++inputEvents_;
            break;
        }
        case SDL_TEXTINPUT:
            ++inputEvents_;
            if (dropNextText_) {
                dropNextText_ = false;
                break;
            }
            for (char c : translateTypedText(e.text.text))
                keys_.push_back(static_cast<std::uint8_t>(c));
            break;
        case SDL_MOUSEMOTION:
            mouse_ = {std::clamp(e.motion.x, 0, SCREEN_WIDTH - 1),
                      std::clamp(e.motion.y, 0, SCREEN_HEIGHT - 1)};
            mouseMoved_ = true;
            ++inputEvents_;
            break;
        case SDL_MOUSEBUTTONDOWN:
            mouse_ = {std::clamp(e.button.x, 0, SCREEN_WIDTH - 1),
                      std::clamp(e.button.y, 0, SCREEN_HEIGHT - 1)};
            mouseMoved_ = true;
            heldButtons_ |= buttonBit(e.button.button);
            pressedButtons_ |= buttonBit(e.button.button);
            ++inputEvents_;
            break;
        case SDL_MOUSEBUTTONUP:
            heldButtons_ &= ~buttonBit(e.button.button);
            ++inputEvents_;
            break;
        default:
            break;
    }
}

void SdlVideo::warp(Point to) {
    // Only a pointer that is over our window is moved: never steal it from another program.
    if (SDL_GetMouseFocus() != window_) return;
    int wx = 0, wy = 0;
    SDL_RenderLogicalToWindow(renderer_, static_cast<float>(to.x), static_cast<float>(to.y), &wx,
                              &wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
}

void SdlVideo::present() {
    // The interval runs from the start of a refresh, so the rate holds at 60 a second.
    lastPresent_ = Steady::now();
    // The pointer changes with the picture it was hidden or shown for.
    if (pointerApplied_ != front_.pointerVisible) {
        SDL_ShowCursor(front_.pointerVisible ? SDL_ENABLE : SDL_DISABLE);
        pointerApplied_ = front_.pointerVisible;
        ++picture_.pointerSwitches;
    }
    // A renderer drawing into the window's own memory keeps what it drew: only the part of the
    // picture that changed since the last present is converted, scaled and copied again.
    const bool whole = !keepsPicture_ || exposed_ || onScreen_.empty();
    const SDL_Rect changed = whole ? SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT} : changedPart();
    if (changed.w > 0) {
        void* raw = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &changed, &raw, &pitch) == 0) {
            for (int y = 0; y < changed.h; ++y) {
                const std::uint8_t* source =
                    front_.pixels.data() + (changed.y + y) * SCREEN_WIDTH + changed.x;
                auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(raw) + y * pitch);
                for (int x = 0; x < changed.w; ++x) row[x] = palette_[source[x] & 15];
            }
            SDL_UnlockTexture(texture_);
        }
        if (whole) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        } else {
            SDL_RenderCopy(renderer_, texture_, &changed, &changed);
        }
        if (readBack_) readBackPicture();
        SDL_RenderPresent(renderer_);
        if (keepsPicture_) onScreen_ = front_.pixels;
    }
    picture_.generation = front_.generation;
    picture_.pointerVisible = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    pictureChanged_ = true;
    exposed_ = false;
    ++frames_;
}

SDL_Rect SdlVideo::changedPart() const {
    int top = SCREEN_HEIGHT, bottom = -1, left = SCREEN_WIDTH, right = -1;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const std::uint8_t* now = front_.pixels.data() + y * SCREEN_WIDTH;
        const std::uint8_t* before = onScreen_.data() + y * SCREEN_WIDTH;
        if (std::equal(now, now + SCREEN_WIDTH, before)) continue;
        top = std::min(top, y);
        bottom = y;
        int first = 0, last = SCREEN_WIDTH - 1;
        while (now[first] == before[first]) ++first;
        while (now[last] == before[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0) return {0, 0, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

void SdlVideo::readBackPicture() {
    picture_.pixels.clear();
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w != SCREEN_WIDTH ||
        h != SCREEN_HEIGHT)
        return;
    std::vector<Uint32> argb(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                             SCREEN_WIDTH * 4) != 0)
        return;
    picture_.pixels.resize(argb.size());
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const auto found = std::find(palette_.begin(), palette_.end(), argb[i] | 0xFF000000u);
        picture_.pixels[i] =
            found == palette_.end() ? 0xFF : static_cast<std::uint8_t>(found - palette_.begin());
    }
}

void SdlVideo::publish(Mailbox& mail) {
    mail.keys.insert(mail.keys.end(), keys_.begin(), keys_.end());
    keys_.clear();
    if (mouseMoved_) mail.mouse = mouse_;
    mouseMoved_ = false;
    mail.heldButtons = heldButtons_;
    mail.latchedButtons |= std::exchange(pressedButtons_, 0);
    mail.closeRequests += std::exchange(closeRequests_, 0);
    mail.inputEvents = inputEvents_;
    mail.frames = frames_;
    if (pictureChanged_) mail.shown = picture_;
    pictureChanged_ = false;
}

void SdlVideo::serve(Mailbox& mail, bool takeEvents) {
    bool newFrame = false;
    bool wantShown = false;
    std::optional<Point> warpTo;
    std::uint64_t syncAsked = 0;
    {
        std::lock_guard hold(mail.lock);
        wantShown = mail.wantShown;
        warpTo = std::exchange(mail.warpTo, std::nullopt);
        if (mail.frameReady) {
            std::swap(front_, mail.pending);
            mail.frameReady = false;
            newFrame = haveFront_ = true;
        }
        syncAsked = mail.syncAsked;
    }
    if (wantShown != shown_) {
        shown_ = wantShown;
        if (shown_) {
            SDL_ShowWindow(window_);
            SDL_RaiseWindow(window_);
        } else {
            SDL_HideWindow(window_);
        }
    }
    if (warpTo) warp(*warpTo);
    if (takeEvents) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
    }
    const bool repaint = exposed_ && Steady::now() - lastPresent_ >= MIN_FRAME_INTERVAL;
    if (shown_ && haveFront_ && (newFrame || repaint)) present();
    bool ringBell = false;
    {
        std::lock_guard hold(mail.lock);
        const std::uint64_t inputBefore = mail.inputEvents;
        publish(mail);
        mail.syncDone = syncAsked;
        ringBell = mail.bellOnInput && mail.inputEvents != inputBefore;
    }
    syncHandled_ = syncAsked;
    mail.fromWindow.notify_all();
    if (ringBell) wakeSleeper();
}

void SdlVideo::run(Mailbox& mail, const SdlWindow::Settings& settings, bool driverChosen) {
    pthread_setname_np(pthread_self(), "pk7 window");
    int scale = 1;
    std::string error;
    const bool opened = open(settings, driverChosen, scale, error);
    const bool waitInSdl = opened && driverWaitsForEvents();
    {
        std::lock_guard hold(mail.lock);
        mail.opening = opened ? Mailbox::Opening::Opened : Mailbox::Opening::Failed;
        mail.waitsInSdl = waitInSdl;
        mail.openError = error;
        mail.scale = scale;
    }
    mail.fromWindow.notify_all();
    const auto requested = [&] {
        return mail.stop || mail.frameReady || mail.wantShown != shown_ || mail.warpTo ||
               mail.syncAsked != syncHandled_;
    };
    while (opened && !waitInSdl) {
        serve(mail, true);
        Steady::duration timeout = EVENT_POLL_INTERVAL;
        if (shown_ && haveFront_ && exposed_)
            timeout = std::clamp<Steady::duration>(
                MIN_FRAME_INTERVAL - (Steady::now() - lastPresent_), {}, timeout);
        std::unique_lock hold(mail.lock);
        mail.toWindow.wait_for(hold, timeout, requested);
        if (mail.stop) break;
    }
    while (opened && waitInSdl) {
        serve(mail, true);
        {
            // A request posted after serve took the mail left its wake-up event in the queue, so
            // the wait below returns at once for it; one seen here is served without waiting.
            std::lock_guard hold(mail.lock);
            if (mail.stop) break;
            if (requested()) continue;
        }
        int timeoutMs = IDLE_WAIT_MS;
        if (shown_ && haveFront_ && exposed_) {
            const auto rest = MIN_FRAME_INTERVAL - (Steady::now() - lastPresent_);
            timeoutMs = static_cast<int>(std::clamp<std::int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(rest).count(), 0, IDLE_WAIT_MS));
        }
        SDL_Event event;
        if (timeoutMs > 0 && SDL_WaitEventTimeout(&event, timeoutMs)) handle(event);
    }
    close();
    // SDL frees its per-thread data (the error text) by itself only in threads it started.
    SDL_TLSCleanup();
}

}  // namespace

struct SdlWindow::Impl {
    Impl(const Graphics& g, Presenting p) : screen(g), presenting(p) {}
    ~Impl() {
        if (thread.joinable()) {
            {
                std::lock_guard hold(mail.lock);
                mail.stop = true;
            }
            wake();
            thread.join();
        } else {
            video.close();
        }
    }

    bool ownThread() const { return presenting == Presenting::OwnThread; }

    // Wakes the window thread for a request just posted in the mailbox.
    void wake() {
        if (waitsInSdl) {
            pushWakeEvent();
        } else {
            mail.toWindow.notify_one();
        }
    }

    // Starts the window thread and waits for it to open the window.
    bool startThread(const Settings& settings, bool driverChosen, std::string& error) {
        try {
            thread = std::thread(
                [this, settings, driverChosen] { video.run(mail, settings, driverChosen); });
        } catch (const std::system_error& failure) {
            error = failure.what();
            return false;
        }
        std::unique_lock hold(mail.lock);
        mail.fromWindow.wait(hold, [this] { return mail.opening != Mailbox::Opening::Pending; });
        if (mail.opening == Mailbox::Opening::Opened) {
            scale = mail.scale;
            waitsInSdl = mail.waitsInSdl;
            return true;
        }
        error = mail.openError;
        hold.unlock();
        thread.join();
        return false;
    }

    // After a request: the window thread is woken, or (CallingThread) the request served here.
    void post() {
        if (ownThread()) {
            wake();
        } else {
            video.serve(mail, false);
        }
    }

    // Copies the framebuffer and the pointer state into the hand-off buffer.
    void handOff() {
        lastHandOff = Steady::now();
        std::copy(screen.pixels().begin(), screen.pixels().end(), back.pixels.begin());
        back.generation = handedGeneration = screen.generation();
        back.pointerVisible = handedPointer = pointerVisible;
        {
            std::lock_guard hold(mail.lock);
            std::swap(mail.pending, back);
            mail.frameReady = true;
        }
        post();
    }

    void sync() {
        if (!ownThread()) {
            video.serve(mail, true);
            return;
        }
        std::unique_lock hold(mail.lock);
        const std::uint64_t target = ++mail.syncAsked;
        hold.unlock();
        wake();
        hold.lock();
        mail.fromWindow.wait_for(hold, WAIT_FOR_WINDOW_LIMIT,
                                 [&] { return mail.syncDone >= target; });
    }

    const Graphics& screen;
    Presenting presenting;
    Mailbox mail;
    SdlVideo video;  // on the window thread, or (CallingThread) on the caller's
    std::thread thread;
    int scale = 1;
    bool waitsInSdl = false;

    // The program's side.
    bool shown = false;
    Frame back;
    std::uint64_t handedGeneration = ~std::uint64_t{0};
    bool handedPointer = false;
    bool pointerVisible = false;
    Steady::time_point lastHandOff{};
    std::deque<std::uint8_t> keys;
    MouseReading mouse{320, 300, 0};
    int heldButtons = 0;
    int latchedButtons = 0;
    int closeRequests = 0;
    std::uint64_t inputSeen = 0;
};

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlWindow::~SdlWindow() = default;

std::unique_ptr<SdlWindow> SdlWindow::open(const Graphics& screen, const Settings& settings,
                                           std::string& error) {
    setHostHints();
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverChosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(screen, settings.presenting);
    std::string threadError;
    if (impl->ownThread()) {
        if (impl->startThread(settings, driverChosen, threadError))
            return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
        // Some driver may want the thread that called: a window refreshed there beats none.
        impl = std::make_unique<Impl>(screen, Presenting::CallingThread);
    }
    int scale = 1;
    if (!impl->video.open(settings, driverChosen, scale, error)) return nullptr;
    impl->scale = scale;
    if (!threadError.empty())
        std::fprintf(stderr, "window: refreshed on the program's own thread (%s)\n",
                     threadError.c_str());
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
}

void SdlWindow::show() {
    Impl& w = *impl_;
    if (w.shown) return;
    w.shown = true;
    {
        std::lock_guard hold(w.mail.lock);
        w.mail.wantShown = true;
    }
    refreshNow();  // its hand-off wakes the window thread
}

void SdlWindow::hide() {
    Impl& w = *impl_;
    if (!w.shown) return;
    w.shown = false;
    {
        std::lock_guard hold(w.mail.lock);
        w.mail.wantShown = false;
    }
    w.post();
}

void SdlWindow::pump() {
    Impl& w = *impl_;
    if (!w.ownThread()) w.video.serve(w.mail, true);
    std::lock_guard hold(w.mail.lock);
    w.keys.insert(w.keys.end(), w.mail.keys.begin(), w.mail.keys.end());
    w.mail.keys.clear();
    w.mouse.x = w.mail.mouse.x;
    w.mouse.y = w.mail.mouse.y;
    w.heldButtons = w.mail.heldButtons;
    w.latchedButtons |= std::exchange(w.mail.latchedButtons, 0);
    w.closeRequests += std::exchange(w.mail.closeRequests, 0);
    w.inputSeen = w.mail.inputEvents;
}

void SdlWindow::waitForEvent(int milliseconds) {
    Impl& w = *impl_;
    if (!w.ownThread()) {
        // A quit signal taken by another thread does not end SDL's wait: slices keep it prompt.
        SDL_WaitEventTimeout(nullptr, milliseconds < 0 ? 10 : milliseconds);
        return;
    }
    const std::int64_t deadline = deadlineAfterMs(milliseconds);
    const auto inputCame = [&w] {
        std::lock_guard hold(w.mail.lock);
        return w.mail.inputEvents != w.inputSeen;
    };
    {
        std::lock_guard hold(w.mail.lock);
        w.mail.bellOnInput = true;
    }
    // The window thread rings once it has published input; a quit signal rings too.
    if (!inputCame()) sleepUntilQuitOrNs(deadline);
    std::lock_guard hold(w.mail.lock);
    w.mail.bellOnInput = false;
}

bool SdlWindow::refreshWaiting() const {
    const Impl& w = *impl_;
    return w.shown &&
           (w.handedGeneration != w.screen.generation() || w.handedPointer != w.pointerVisible);
}

void SdlWindow::refreshIfDue() {
    Impl& w = *impl_;
    if (!w.shown) return;
    const bool changed =
        w.handedGeneration != w.screen.generation() || w.handedPointer != w.pointerVisible;
    if (changed && Steady::now() - w.lastHandOff >= MIN_FRAME_INTERVAL) {
        w.handOff();
        return;
    }
    // An uncovered window: its own thread paints it again; without one, this call does.
    if (!w.ownThread()) w.video.serve(w.mail, false);
}

void SdlWindow::refreshNow() {
    Impl& w = *impl_;
    if (!w.shown) return;
    w.handOff();
    w.sync();
}

void SdlWindow::sync() {
    impl_->sync();
}

std::deque<std::uint8_t>& SdlWindow::keys() {
    return impl_->keys;
}

MouseReading SdlWindow::readMouse() {
    MouseReading reading = impl_->mouse;
    reading.buttons = impl_->heldButtons | impl_->latchedButtons;
    impl_->latchedButtons = 0;
    return reading;
}

void SdlWindow::moveMouse(int x, int y) {
    Impl& w = *impl_;
    w.mouse.x = std::clamp(x, 0, SCREEN_WIDTH - 1);
    w.mouse.y = std::clamp(y, 0, SCREEN_HEIGHT - 1);
    {
        std::lock_guard hold(w.mail.lock);
        // The next pump must not bring back the position from before the move.
        w.mail.mouse = {w.mouse.x, w.mouse.y};
        w.mail.warpTo = Point{w.mouse.x, w.mouse.y};
    }
    w.post();
}

void SdlWindow::setPointerVisible(bool visible) {
    impl_->pointerVisible = visible;
}

bool SdlWindow::takeCloseRequest() {
    if (impl_->closeRequests == 0) return false;
    --impl_->closeRequests;
    return true;
}

int SdlWindow::scale() const {
    return impl_->scale;
}

std::uint64_t SdlWindow::framesShown() const {
    std::lock_guard hold(impl_->mail.lock);
    return impl_->mail.frames;
}

SdlWindow::ShownPicture SdlWindow::shownPicture() const {
    std::lock_guard hold(impl_->mail.lock);
    return impl_->mail.shown;
}

SdlWindow::Presenting SdlWindow::presenting() const {
    return impl_->presenting;
}

namespace {

// The PC speaker: a square wave at the frequency last switched on, silence after toneOff.
// SDL's audio is open only while sounds come: some of its drivers keep a thread looking for
// devices ten times a second. A thread of the speaker's own closes it after a quiet spell, so the
// close (which waits for SDL's threads) never holds the program up.
class SdlSpeaker final : public Speaker {
  public:
    SdlSpeaker() = default;
    ~SdlSpeaker() override {
        {
            std::lock_guard hold(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (closer_.joinable()) closer_.join();
        closeAudio();
    }
    void toneOn(int hertz) override {
        std::lock_guard hold(lock_);
        lastSound_ = Steady::now();
        sounding_ = true;
        if (!audioOpen_ && !unavailable_) {
            openAudio();
            if (audioOpen_) startCloser();
        }
        hertz_.store(std::clamp(hertz, 0, 20000));
        if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
    }
    void toneOff() override {
        std::lock_guard hold(lock_);
        hertz_.store(0);
        lastSound_ = Steady::now();
        sounding_ = false;
        // The callback plays silence until the device is paused at the next tone's end.
        if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
    }
    static constexpr auto QUIET_BEFORE_CLOSE =
        std::chrono::milliseconds(SPEAKER_QUIET_BEFORE_CLOSE_MS);

  private:
    // Opened at a tone, so a run that never sounds touches no audio; a machine where it cannot
    // open is not asked again.
    void openAudio() {
        // A machine without sound is silent, not an error: the audio libraries' own complaints
        // while they look for a device are kept off standard error.
        std::fflush(stderr);
        const int savedStderr = ::dup(2);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0) ::dup2(devNull, 2);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec wanted{};
            wanted.freq = SAMPLE_RATE;
            wanted.format = AUDIO_S16SYS;
            wanted.channels = 1;
            wanted.samples = 512;
            wanted.callback = &SdlSpeaker::fill;
            wanted.userdata = this;
            SDL_AudioSpec got{};
            device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
            if (device_ != 0) {
                sampleRate_ = got.freq;
                audioOpen_ = true;
            } else {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
        unavailable_ = !audioOpen_;
        std::fflush(stderr);
        if (savedStderr >= 0) {
            ::dup2(savedStderr, 2);
            ::close(savedStderr);
        }
        if (devNull >= 0) ::close(devNull);
    }

    // Under `lock_`, or once the closer has ended.
    void closeAudio() {
        if (!audioOpen_) return;
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioOpen_ = false;
    }

    // Under `lock_`: started at the first open, woken by each open after it.
    void startCloser() {
        if (closer_.joinable()) {
            wake_.notify_one();
            return;
        }
        try {
            closer_ = std::thread([this] { closeWhenQuiet(); });
        } catch (const std::system_error&) {
            // No thread: the audio stays open as it always did.
        }
    }

    // One wake-up per quiet spell while sounds come, none while the audio is closed.
    void closeWhenQuiet() {
        pthread_setname_np(pthread_self(), "pk7 speaker");
        std::unique_lock hold(lock_);
        while (!stopping_) {
            if (!audioOpen_) {
                wake_.wait(hold, [this] { return stopping_ || audioOpen_; });
                continue;
            }
            const auto closeAt = lastSound_ + QUIET_BEFORE_CLOSE;
            if (sounding_ || Steady::now() < closeAt) {
                wake_.wait_until(hold, sounding_ ? Steady::now() + QUIET_BEFORE_CLOSE : closeAt);
                continue;
            }
            closeAudio();
        }
    }

    static constexpr int SAMPLE_RATE = 48000;
    static constexpr Sint16 AMPLITUDE = 6000;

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
            if (self->phase_ >= 1.0) self->phase_ -= 1.0;
            samples[i] = self->phase_ < 0.5 ? AMPLITUDE : static_cast<Sint16>(-AMPLITUDE);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::thread closer_;
    bool stopping_ = false;
    bool audioOpen_ = false;
    bool unavailable_ = false;
    bool sounding_ = false;
    Steady::time_point lastSound_{};
    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = SAMPLE_RATE;
    std::atomic<int> hertz_{0};
    double phase_ = 0;
};

}  // namespace

std::unique_ptr<Speaker> makeSdlSpeaker() {
    setHostHints();
    return std::make_unique<SdlSpeaker>();
}

}  // namespace pk7
