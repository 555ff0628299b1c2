// A clock of real time for the tests of the live ports: work reported to it is not added (it
// took real time), and a window's end is slept to.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/box/comparator.h"
#include "platform/services.h"

namespace pk7::test {

struct RealClock final : Clock {
    TimeOfDay getTime() override { return {14, 0, 0, 0}; }
    CalendarDate getDate() override { return {2004, 1, 5, 1}; }
    void pauseMs(int) override {}
    std::int64_t elapsedUs() override { return (steadyNowNs() - startNs) / 1000; }
    void spendUs(std::int64_t) override {}
    void waitUntilUs(std::int64_t us) override {
        std::this_thread::sleep_for(std::chrono::nanoseconds(startNs + us * 1000 - steadyNowNs()));
    }
    bool isVirtual() const override { return false; }
    std::int64_t startNs = steadyNowNs();
};

}  // namespace pk7::test
