// A main screen on a virtual PC for the dialog tests: scheduled keys and clicks, actions run at
// virtual times while a dialog waits (screen captures, file looks), and a time limit that turns
// a dialog that never ends into a test failure instead of a hang.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "platform/virtual/virtual_pc.h"
#include "state/app_state.h"
#include "tests/support/key_bytes.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_drive.h"
#include "ui/main_screen.h"

namespace pk7::test {

class DialogTest : public ::testing::Test {
  protected:
    static constexpr double TIME_LIMIT_S = 600;

    void SetUp() override {
        pc.openGraphics();
        pc.gfx.clearScreen();
        paintBackground(pc.gfx);
        buildMainScreen(pc.gfx, app.images);
        app.language = LANGUAGE_UNSET;
        vpc.speaker.tones.clear();
        start_ = vpc.clock.now();
        vpc.clock.onAdvance = [this](VirtualTimeUs now) {
            while (!actions_.empty() && actions_.front().at <= now) {
                auto action = std::move(actions_.front().action);
                actions_.erase(actions_.begin());
                action();
            }
            if (now - start_ > static_cast<VirtualTimeUs>(TIME_LIMIT_S * 1e6)) throw PowerOff{3};
        };
    }

    VirtualTimeUs at(double seconds) const {
        return start_ + static_cast<VirtualTimeUs>(seconds * 1e6);
    }
    void keysAt(double seconds, std::string bytes) { vpc.input.scheduleKeys(at(seconds), bytes); }
    void clickAt(double seconds, int x, int y) {
        vpc.input.scheduleMouse(at(seconds), VirtualInput::MouseEventKind::Click, x, y, 1);
    }
    void holdAt(double seconds, int x, int y, int buttons) {
        vpc.input.scheduleMouse(at(seconds), VirtualInput::MouseEventKind::Hold, x, y, buttons);
    }
    void moveAt(double seconds, int x, int y) {
        vpc.input.scheduleMouse(at(seconds), VirtualInput::MouseEventKind::Move, x, y, 0);
    }
    // Runs `action` once the virtual clock has passed `seconds` after the start (actions are
    // kept in time order).
    void doAt(double seconds, std::function<void()> action) {
        Action a{at(seconds), std::move(action)};
        auto pos = actions_.begin();
        while (pos != actions_.end() && pos->at <= a.at) ++pos;
        actions_.insert(pos, std::move(a));
    }
    // The screen as it is at `seconds`; filled in when the time comes.
    const Graphics& captureAt(double seconds) {
        captures_.push_back(std::make_unique<Graphics>());
        Graphics* target = captures_.back().get();
        doAt(seconds, [this, target] { *target = pc.gfx; });
        return *target;
    }

    // Runs a dialog; false (and a failure) when it was still waiting at the time limit.
    bool runs(const std::function<void()>& dialog) {
        try {
            dialog();
            return true;
        } catch (const PowerOff&) {
            ADD_FAILURE() << "the dialog did not end";
            return false;
        }
    }

    // Beeps that started in [from, to) seconds after the start.
    int beepsBetween(double from, double to) {
        const VirtualTimeUs clockOrigin = vpc.clock.now() - vpc.clock.elapsedUs();
        int n = 0;
        for (const auto& tone : vpc.speaker.tones) {
            const VirtualTimeUs when = clockOrigin + tone.atUs;
            n += tone.hertz == 1000 && when >= at(from) && when < at(to);
        }
        return n;
    }

    double elapsedS() const { return static_cast<double>(vpc.clock.now() - start_) / 1e6; }

    TestDrive drive;
    VirtualPc vpc{drive.root()};
    Machine& pc = vpc.machine;
    AppState app;

  private:
    struct Action {
        VirtualTimeUs at;
        std::function<void()> action;
    };
    std::vector<Action> actions_;
    std::vector<std::unique_ptr<Graphics>> captures_;
    VirtualTimeUs start_ = 0;
};

}  // namespace pk7::test
