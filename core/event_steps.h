// The event record of the running station: each counted echo followed from its first point to
// 2 s after its last, and stored at the end of its scan, between two sampling windows. Nothing
// here stops the counting: a database that cannot be opened or written is said once, the
// events wait in memory (a bounded number) and the counts go on as they would without it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "acquisition/echo.h"
#include "files/event_record.h"
#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

class EventLog {
  public:
    // Off: follows nothing and opens nothing. `warnings` may be null.
    EventLog(bool on, std::ostream* warnings);
    ~EventLog();

    bool on() const { return on_; }

    // Before the first point of a scan is sampled.
    void scanStarts(Machine& pc);
    // After the echo test of a point: `echo` is what detectEcho gave before the counting (the
    // point's one echo test), `app` the state after it (hourCount holds the new echo).
    void notePoint(const AppState& app, const EchoOutcome& echo);
    // After the scan's last point was sampled, before the scan end's work.
    void scanSampled(Machine& pc);
    // At the scan end: the scan's events (and those completed in it) in one transaction, with
    // the point period in force for those that began before it was known.
    void scanEnded(Machine& pc, const Settings& settings);
    // Every event followed so far stored as it stands, its end unseen (the acquisition stops).
    void flush(Machine& pc);
    // Removes the events of the last counted hour that its hourly file does not count: a kill
    // after a count but before its save leaves them. Called before counting starts.
    void agreeWithCounts(Machine& pc);

    // Told of each event once, when it is stored whole, or as it stands when the acquisition
    // stops (the messages to a network's broker).
    using EventFinished = std::function<void(const EchoEvent&)>;
    void onFinished(EventFinished watcher) { finished_ = std::move(watcher); }

    // Events dropped because the database could not take them for too long.
    std::int64_t eventsDropped() const { return dropped_; }
    // Events waiting for the database.
    std::size_t eventsWaiting() const { return followed_.size(); }

    // Past this many, the oldest finished events waiting for the database are dropped.
    static constexpr std::size_t MAX_WAITING = 10000;
    // Points kept of one snapshot (a stuck signal makes no endless blob).
    static constexpr std::size_t MAX_SNAPSHOT_POINTS = 8192;

  private:
    struct Followed {
        EchoEvent event;
        std::int64_t firstIndex = 0;        // point number of the first point
        std::int64_t lastOutsideIndex = 0;  // of the last point outside the band
        std::int32_t afterPoints = 0;       // snapshot points wanted after the last
        bool open = true;                   // the echo or its dead time still runs
        bool dirty = true;                  // changed since stored
    };

    // One point more of an event followed: its snapshot, its length and peak, its end.
    static void followPoint(Followed& followed, int level, std::int64_t index,
                            const EchoOutcome& echo);
    // The event a new echo starts at point `index`, its snapshot begun from the recent points.
    Followed startFollowing(const AppState& app, int level, std::int64_t index, bool inEcho) const;
    bool ensureOpen(Machine& pc, int hour);
    void store(Machine& pc);
    void warn(const std::string& text);

    bool on_;
    std::ostream* warnings_;
    std::unique_ptr<EventRecord> record_;
    bool openTried_ = false;
    int openTriedHour_ = -1;
    bool failing_ = false;  // said, and not yet written again
    bool droppingSaid_ = false;
    std::int64_t dropped_ = 0;

    EventFinished finished_;
    std::deque<Followed> followed_;
    std::vector<std::uint8_t> recent_;  // the last points, a ring, for a snapshot's start
    std::int64_t pointIndex_ = 0;       // points noted since the start
    std::int64_t recentFrom_ = 0;       // the first point of the acquisition running
    std::int64_t scan_ = 0;
    std::int64_t scanStartMs_ = 0;
    std::int64_t scanEndMs_ = 0;
    std::int64_t scanFirstIndex_ = 0;
};

// The clock as milliseconds since 1970-01-01 (the date and the time read as one).
std::int64_t clockMs(Machine& pc);

}  // namespace pk7
