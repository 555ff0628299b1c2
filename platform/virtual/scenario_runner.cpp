/*
 * Splits a scenario between two paths at construction: key and mouse events go to the virtual
 * input at once with their times, while screenshots and ends stay here in a sorted list. The clock
 * then drives that list through onAdvance, and wakeAt holds the next time at which advance has
 * work. A run ends by a thrown PowerOff, not by a return value. The clock's callback holds this
 * object's address, so the runner must stay in place while the clock can advance.
 */
#include "platform/virtual/scenario_runner.h"

#include <algorithm>
#include <ostream>

#include "platform/png.h"

namespace pk7 {

ScenarioRunner::ScenarioRunner(VirtualPc& pc, const Scenario& scenario,
                               std::filesystem::path scriptFolder, std::ostream& errors)
    : pc_(pc), scriptFolder_(std::move(scriptFolder)), errors_(errors) {
    VirtualTimeUs last = toVirtualTime(scenario.start);
    for (const ScenarioEvent& event : scenario.events) {
        last = std::max(last, event.at);
        switch (event.kind) {
            case ScenarioEvent::Kind::Keys:
                pc.input.scheduleKeys(event.at, event.bytes);
                break;
            case ScenarioEvent::Kind::Mouse:
                pc.input.scheduleMouse(event.at, VirtualInput::MouseEventKind::Move, event.x,
                                       event.y);
                break;
            case ScenarioEvent::Kind::Click:
                pc.input.scheduleMouse(event.at, VirtualInput::MouseEventKind::Click, event.x,
                                       event.y, 1);
                break;
            case ScenarioEvent::Kind::Down:
                pc.input.scheduleMouse(event.at, VirtualInput::MouseEventKind::Hold, event.x,
                                       event.y, event.buttons);
                break;
            case ScenarioEvent::Kind::Screenshot:
            case ScenarioEvent::Kind::End:
                clockEvents_.push_back(event);
                break;
        }
    }
    // Offsets count from the start, so script order need not be time order. The stable sort keeps
    // script order for equal times: a screenshot written before an end at the same moment is still
    // taken.
    std::stable_sort(clockEvents_.begin(), clockEvents_.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.at < b.at; });
    powerOffAt_ = last + SCRIPT_GRACE_US;
    pc.clock.wakeAt = clockEvents_.empty() ? powerOffAt_ : clockEvents_.front().at;
    pc.clock.onAdvance = [this](VirtualTimeUs now) { advance(now); };
}

void ScenarioRunner::advance(VirtualTimeUs now) {
    if (now >= pc_.clock.wakeAt) {
        // One clock step may jump past several events; those that are due run now, in order.
        while (nextClockEvent_ < clockEvents_.size() && clockEvents_[nextClockEvent_].at <= now) {
            const ScenarioEvent& event = clockEvents_[nextClockEvent_++];
            if (event.kind == ScenarioEvent::Kind::End) throw PowerOff{3};
            std::filesystem::path path = scriptFolder_ / event.path;
            std::error_code ec;
            if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
            // What a script sees at its screenshot: every file as if each byte went at once.
            pc_.drive.flushOpenFiles();
            std::string error;
            if (!writePng(path, pc_.machine.gfx, &error))
                errors_ << "script line " << event.line << ": screenshot not written: " << error
                        << '\n';
        }
        if (now >= powerOffAt_) throw PowerOff{3};
        pc_.clock.wakeAt =
            nextClockEvent_ < clockEvents_.size() ? clockEvents_[nextClockEvent_].at : powerOffAt_;
    }
    // Runs on advances before wakeAt too, but not on one that throws PowerOff.
    if (afterAdvance) afterAdvance();
}

}  // namespace pk7
