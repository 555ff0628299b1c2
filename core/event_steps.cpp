/*
 * Follows echoes point by point and stores them as event records alongside the counting. Within a
 * scan the calls run scanStarts, notePoint for each point, scanSampled, scanEnded; flush closes an
 * acquisition. Points carry a running index that never restarts, so an event can cross from one
 * scan into the next. notePoint grows the events in followed_ and marks them dirty, store writes
 * the dirty ones in a batch, and an event leaves the queue once stored complete.
 */
#include "core/event_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "files/day_files.h"
#include "files/hourly_file.h"

namespace pk7 {

namespace {

constexpr std::size_t RECENT_POINTS = 1024;
constexpr double SNAPSHOT_MARGIN_SECONDS = 2.0;
// Before the scan time is known: about 2 s of a scan of the usual length.
constexpr std::int32_t UNKNOWN_MARGIN_POINTS = 26;
// Kept below RECENT_POINTS, so the ring can hold a whole margin before an echo.
constexpr std::int32_t MAX_MARGIN_POINTS = 1000;

// The 2 s margin as a number of points, rounded up: 0.075 s a point gives 27, while 0.001 s would
// give 2000 and is held to 1000.
std::int32_t marginPoints(double pointSeconds) {
    if (pointSeconds <= 0) return UNKNOWN_MARGIN_POINTS;
    const double points = std::ceil(SNAPSHOT_MARGIN_SECONDS / pointSeconds);
    return static_cast<std::int32_t>(std::min<double>(points, MAX_MARGIN_POINTS));
}

// "2024-03-09" becomes "09032024", the day part of an hourly file's name; a text of another length
// gives an empty key, which agreeWithCounts turns away by the name's length.
std::string dayKeyOfIso(const std::string& isoDay) {
    if (isoDay.size() != 10) return {};
    return isoDay.substr(8, 2) + isoDay.substr(5, 2) + isoDay.substr(0, 4);
}

std::int32_t levelDistance(int level, int reference) {
    return static_cast<std::int32_t>(std::abs(level - reference));
}

}  // namespace

std::int64_t clockMs(Machine& pc) {
    // The date is read between two readings of the time, so midnight cannot fall between them.
    const TimeOfDay before = pc.getTime();
    CalendarDate date = pc.getDate();
    const TimeOfDay time = pc.getTime();
    // An hour that went down, 23 then 0, means midnight passed after the first reading: the date
    // may be the old day's and is read again to match the later time.
    if (time.hour < before.hour) date = pc.getDate();
    return civilTimeMs(date.year, date.month, date.day, time.hour, time.minute, time.second,
                       time.hundredths * 10);
}

EventLog::EventLog(bool on, std::ostream* warnings)
    : on_(on), warnings_(warnings), recent_(on ? RECENT_POINTS : 0, 0) {}

EventLog::~EventLog() = default;

void EventLog::scanStarts(Machine& pc) {
    if (!on_) return;
    ++scan_;
    scanStartMs_ = clockMs(pc);
    scanEndMs_ = 0;
    scanFirstIndex_ = pointIndex_;
}

void EventLog::notePoint(const AppState& app, const EchoOutcome& echo) {
    if (!on_) return;
    const int level = std::clamp<int>(app.currentLevel, 0, 255);
    const std::int64_t index = pointIndex_++;

    // Order matters: a new event already holds this point from startFollowing, so it joins after
    // the others were followed, and the ring takes the point last, so a snapshot's start holds
    // earlier points only.
    for (Followed& followed : followed_) followPoint(followed, level, index, echo);
    if (echo.newEcho) followed_.push_back(startFollowing(app, level, index, echo.inEcho));
    recent_[static_cast<std::size_t>(index) % RECENT_POINTS] = static_cast<std::uint8_t>(level);
}

void EventLog::followPoint(Followed& followed, int level, std::int64_t index,
                           const EchoOutcome& echo) {
    if (followed.event.complete) return;
    if (followed.event.snapshot.size() < MAX_SNAPSHOT_POINTS)
        followed.event.snapshot.push_back(static_cast<std::uint8_t>(level));
    followed.dirty = true;
    if (followed.open) {
        // This point belongs to the next echo, so neither the length nor the peak of this one
        // takes it; its snapshot still does, as part of the margin after.
        if (echo.newEcho) {
            followed.open = false;  // the next echo starts here: this one ended before
        } else if (echo.echoPoint) {
            followed.lastOutsideIndex = index;
            // Points back inside the band between two outside ones count in the length: first
            // point 100, latest outside 104, length 5.
            followed.event.durationPoints =
                static_cast<std::int32_t>(index - followed.firstIndex + 1);
            const std::int32_t distance = levelDistance(level, followed.event.referenceLevel);
            // Strictly greater, so of two equal peaks the earlier one keeps its direction.
            if (distance > followed.event.peak) {
                followed.event.peak = distance;
                followed.event.direction = level < followed.event.referenceLevel
                                               ? EchoDirection::High
                                               : EchoDirection::Low;
            }
        } else if (!echo.inEcho) {
            followed.open = false;
        }
    }
    // With the last outside point at 104 and a margin of 27, the event completes at point 131, or
    // later if the dead time is still running then.
    if (!followed.open && index >= followed.lastOutsideIndex + followed.afterPoints) {
        followed.event.complete = true;
        // A long dead time leaves extra points at the tail, cut here: 27 before, 5 of echo and 27
        // after keep 59.
        const std::size_t wanted = static_cast<std::size_t>(
            followed.event.snapshotBefore + followed.event.durationPoints + followed.afterPoints);
        if (followed.event.snapshot.size() > wanted) followed.event.snapshot.resize(wanted);
    }
}

EventLog::Followed EventLog::startFollowing(const AppState& app, int level, std::int64_t index,
                                            bool inEcho) const {
    Followed followed;
    EchoEvent& event = followed.event;
    event.referenceLevel = app.referenceLevel;
    event.highThreshold = app.highThreshold;
    event.lowThreshold = app.lowThreshold;
    event.windowReads = app.samplingCount;
    event.pointSeconds = app.pointPeriod;
    event.scan = scan_;
    event.firstPoint = app.tracePos;
    // Provisional, from the period known so far; scanEnded places the event again by the scan's
    // measured pace.
    event.timeMs = scanStartMs_ + std::llround(app.tracePos * app.pointPeriod * 1000.0);
    event.countDay = isoDayOfKey(app.dayFiles.dayKey);
    event.countHour = app.currentHour;
    event.hourCount = app.hourCount;
    event.durationPoints = 1;
    event.durationSeconds = app.pointPeriod;
    event.peak = levelDistance(level, app.referenceLevel);
    event.direction = level < app.referenceLevel ? EchoDirection::High : EchoDirection::Low;
    const std::int32_t margin = marginPoints(app.pointPeriod);
    // No further back than the acquisition's first point: the tenth point after recentFrom_ gets
    // at most 10 points before it, whatever the margin.
    const std::int64_t before = std::min<std::int64_t>(
        {margin, index - recentFrom_, static_cast<std::int64_t>(RECENT_POINTS) - 1});
    event.snapshotBefore = static_cast<std::int32_t>(before);
    for (std::int64_t i = index - before; i < index; ++i)
        event.snapshot.push_back(recent_[static_cast<std::size_t>(i) % RECENT_POINTS]);
    event.snapshot.push_back(static_cast<std::uint8_t>(level));
    followed.firstIndex = index;
    followed.lastOutsideIndex = index;
    followed.afterPoints = margin;
    // An echo already over at its first point starts closed and waits only for its margin.
    followed.open = inEcho;
    return followed;
}

void EventLog::scanSampled(Machine& pc) {
    if (!on_) return;
    // Read before the scan end's work, whose time would otherwise stretch the measured pace.
    scanEndMs_ = clockMs(pc);
}

void EventLog::scanEnded(Machine& pc, const Settings& settings) {
    if (!on_) return;
    // The scan's own pace places its points: each window of it took the same time.
    const std::int64_t points = pointIndex_ - scanFirstIndex_;
    // A clock set back during the scan gives no usable pace, and the provisional times stay.
    // Otherwise 255 points in 20400 ms make 80 ms each, and an event at offset 10 lies 800 ms
    // after the start.
    if (scanEndMs_ > scanStartMs_ && points > 0) {
        const double pointMs = static_cast<double>(scanEndMs_ - scanStartMs_) / points;
        for (Followed& followed : followed_) {
            // Events begun in an earlier scan were placed by that scan's pace.
            if (followed.event.scan != scan_) continue;
            followed.event.timeMs =
                scanStartMs_ + std::llround((followed.firstIndex - scanFirstIndex_) * pointMs);
            followed.event.pointSeconds = pointMs / 1000.0;
        }
    }
    for (Followed& followed : followed_)
        if (followed.event.pointSeconds <= 0) followed.event.pointSeconds = settings.pointPeriod;
    store(pc);
}

void EventLog::flush(Machine& pc) {
    // The next acquisition's trace does not go on from this one's.
    recentFrom_ = pointIndex_;
    if (!on_ || followed_.empty()) return;
    for (Followed& followed : followed_) {
        if (followed.event.complete) continue;
        followed.open = false;
        // Marked so that store writes it as it stands; a mark still set afterwards tells that the
        // write failed.
        followed.dirty = true;
    }
    store(pc);
    // What could not be stored now is lost with the acquisition it belonged to.
    for (const Followed& followed : followed_) {
        if (followed.dirty) ++dropped_;
        // Complete events were reported by store itself, so only the unfinished ones are told
        // here.
        if (finished_ && !followed.dirty && !followed.event.complete) finished_(followed.event);
    }
    followed_.clear();
}

void EventLog::agreeWithCounts(Machine& pc) {
    if (!on_ || !ensureOpen(pc, pc.getTime().hour)) return;
    std::string error;
    const std::optional<EchoEvent> last = record_->last(error);
    if (!last) return;
    DayFiles names;
    names.hourlyFileName = dayKeyOfIso(last->countDay) + ".sta";
    // An hourly file that is gone or unreadable is not ours to judge here: nothing is removed.
    if (names.hourlyFileName.size() != 12 ||
        !pc.drive->exists(std::string(STA_DIR) + names.hourlyFileName))
        return;
    EchoCount stored = 0;
    try {
        stored = storedHourCount(*pc.drive, names, last->countHour);
    } catch (const IoFailure&) {
        return;
    }
    // If the last event was the hour's 12th echo and the file counts 10, the events beyond 10 go.
    if (last->hourCount > stored &&
        !record_->dropBeyond(last->countDay, last->countHour, stored, error))
        warn("event record " + std::string(EVENTS_FILE) + ": " + error);
}

bool EventLog::ensureOpen(Machine& pc, int hour) {
    if (record_) return true;
    // A file that failed is tried again once an hour, not at every scan.
    if (openTried_ && hour == openTriedHour_) return false;
    openTried_ = true;
    openTriedHour_ = hour;
    std::string error;
    try {
        if (!pc.drive->isDirectory(EVENTS_DIR)) pc.drive->makeDirectory(EVENTS_DIR);
        record_ = EventRecord::open(eventRecordPath(*pc.drive), error);
    } catch (const IoFailure& failure) {
        error = failure.what();
    }
    if (!record_) {
        warn("event record " + std::string(EVENTS_FILE) + ": " + error +
             "; counting goes on, the record is tried again at the next hour");
        return false;
    }
    return true;
}

void EventLog::store(Machine& pc) {
    bool stored = false;
    if (ensureOpen(pc, pc.getTime().hour)) {
        std::vector<EchoEvent> batch;
        std::vector<std::size_t> where;
        for (std::size_t i = 0; i < followed_.size(); ++i) {
            if (!followed_[i].dirty) continue;
            EchoEvent& event = followed_[i].event;
            // Worked out at each store, since both the length and the point period may have
            // changed since the last one.
            event.durationSeconds = event.durationPoints * event.pointSeconds;
            batch.push_back(event);
            where.push_back(i);
        }
        std::string error;
        stored = record_->store(batch, error);
        if (stored) {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                // The id is kept so that a later store of a still growing event carries it along.
                followed_[where[i]].event.id = batch[i].id;
                followed_[where[i]].dirty = false;
                if (finished_ && batch[i].complete) finished_(batch[i]);
            }
            // Said once something was written again, not for a scan with nothing to write.
            if (!batch.empty()) {
                if (failing_ && warnings_)
                    *warnings_ << "Pelkorv7: event record written again\n" << std::flush;
                failing_ = false;
            }
            // Every complete event was in this batch or erased after an earlier one, so none is
            // removed unstored or reported twice.
            std::erase_if(followed_, [](const Followed& f) { return f.event.complete; });
        } else {
            warn("event record " + std::string(EVENTS_FILE) + ": " + error +
                 "; counting goes on, the events wait until it can be written");
        }
    }
    if (stored) return;
    // Reached when the record could not be opened or written; new events join at the back, so the
    // front is the oldest.
    while (followed_.size() > MAX_WAITING) {
        followed_.pop_front();
        ++dropped_;
        if (!droppingSaid_ && warnings_)
            *warnings_ << "Pelkorv7: event record: more than " << MAX_WAITING
                       << " events waiting; the oldest are dropped\n"
                       << std::flush;
        droppingSaid_ = true;
    }
}

// One message for each run of failures, whichever step failed; store clears the mark after a batch
// is written.
void EventLog::warn(const std::string& text) {
    if (failing_) return;
    failing_ = true;
    if (warnings_) *warnings_ << "Pelkorv7: " << text << '\n' << std::flush;
}

}  // namespace pk7
