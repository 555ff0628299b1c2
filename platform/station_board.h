// What a running station shows to onlookers (the web pages): a record of the layer above and
// the screen, copied by the program's thread between sampling windows and read by other
// threads. The board never looks into the record: it copies it whole. The program never waits
// for a reader: a publish that finds the board busy is skipped. The screen (300 KB) is copied
// only when a reader asked for it since the last copy, or with a change of state that must not
// be missed: nobody reading costs nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics.h"

namespace pk7 {

struct StationSnapshot {
    Graphics screen;                     // as the latest publish that copied it left it
    std::uint64_t generation = 0;        // 0: nothing published yet; grows with every publish
    std::uint64_t screenGeneration = 0;  // the generation of the publish that copied the screen
};

// A page the program adds to the web pages: made on the server's thread from the request's
// query arguments, from what the provider reads itself (never the program's own state).
struct ExtraPage {
    unsigned status = 200;
    std::string contentType;
    std::string body;
};
using PageArguments = std::vector<std::pair<std::string, std::string>>;
using PageProvider = std::function<ExtraPage(const PageArguments&)>;

class StationBoard {
  public:
    // Time between two publishes of the program's thread, on the PC's own clock.
    static constexpr std::int64_t PUBLISH_INTERVAL_US = 250'000;

    // The program thread's working copy of the published record, never read by another thread;
    // made (default) on the first call. The board carries one record: asking for another type
    // starts that one afresh.
    template <typename Record>
    Record& draft() {
        return heldAs<Record>(draft_);
    }
    // What the program thread keeps between publishes to build the draft: never published.
    template <typename Record>
    Record& notes() {
        return heldAs<Record>(notes_);
    }
    // A copy of the record last published; a default one before the first publish of a draft
    // of that type (readers' side).
    template <typename Record>
    Record published() const {
        std::lock_guard hold(lock_);
        const auto* held = dynamic_cast<const HeldAs<Record>*>(shared_.get());
        return held ? held->value : Record{};
    }
    // Set once by the host before the program runs.
    bool clockIsLocal = false;  // the PC clock shows the host's local time, not UT

    bool due(std::int64_t elapsedUs) const {
        return !published_ || elapsedUs - lastPublishUs_ >= PUBLISH_INTERVAL_US;
    }
    // Copies the draft, and the screen when a reader asked for it, unless a reader holds the
    // board; never waits.
    bool publish(std::int64_t elapsedUs, const Graphics& screen);
    // For a change of state that must not be missed: copies the draft and the screen, waiting
    // for a reader's copy, never longer.
    void publishNow(std::int64_t elapsedUs, const Graphics& screen);

    // The screen and generations of what was last published (readers' side).
    StationSnapshot read() const;
    // The generation only, for a reader that keeps something built from an earlier read.
    std::uint64_t generation() const;
    // The screen for a reader that has the copy of screen generation `have`: nothing when that
    // is still the latest, else the latest and its generation in `have`. Asks the next publish
    // for a copy; when the state was published since the last one, waits up to `wait` for it
    // (the program publishes every PUBLISH_INTERVAL_US while it runs) and then takes the older.
    std::optional<Graphics> readScreenIfNewer(std::uint64_t& have,
                                              std::chrono::milliseconds wait) const;

    // A page at `path` ("/events.json"); a later one for the same path replaces it.
    void providePage(std::string path, PageProvider provider);
    // Nothing when no page is provided at `path`; the provider runs outside the board's lock.
    std::optional<ExtraPage> extraPage(std::string_view path, const PageArguments& arguments) const;

  private:
    // A record of a type the board does not know, copied whole.
    struct Held {
        virtual ~Held() = default;
        virtual std::unique_ptr<Held> clone() const = 0;
        virtual void assign(const Held& from) = 0;  // from a Held of the same type
    };
    template <typename Record>
    struct HeldAs final : Held {
        Record value{};
        std::unique_ptr<Held> clone() const override { return std::make_unique<HeldAs>(*this); }
        void assign(const Held& from) override { value = static_cast<const HeldAs&>(from).value; }
    };
    template <typename Record>
    static Record& heldAs(std::unique_ptr<Held>& slot) {
        auto* held = dynamic_cast<HeldAs<Record>*>(slot.get());
        if (!held) {
            auto made = std::make_unique<HeldAs<Record>>();
            held = made.get();
            slot = std::move(made);
        }
        return held->value;
    }

    enum class ScreenCopy { IfAsked, Always };
    void copyIn(std::int64_t elapsedUs, const Graphics& screen, ScreenCopy copy);

    std::unique_ptr<Held> draft_;  // the program thread's
    std::unique_ptr<Held> notes_;  // the program thread's
    bool published_ = false;
    std::int64_t lastPublishUs_ = 0;

    mutable std::mutex lock_;
    std::unique_ptr<Held> shared_;     // under lock_: the record last published
    StationSnapshot snapshot_;         // under lock_
    mutable bool screenAsked_ = true;  // under lock_: a reader wants the next publish's screen
    mutable std::condition_variable screenCopied_;

    mutable std::mutex pagesLock_;
    std::map<std::string, std::shared_ptr<const PageProvider>, std::less<>> pages_;  // pagesLock_
};

}  // namespace pk7
