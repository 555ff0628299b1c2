// A station on the virtual PC run for a span of virtual time, for the benchmarks.
#pragma once

#include <chrono>

#include "core/program.h"
#include "platform/virtual/virtual_pc.h"

namespace pk7::bench {

// Runs the program on `pc` until `hours` of virtual time have passed (the power is cut then);
// the wall time it took, in seconds.
inline double runStationFor(VirtualPc& pc, double hours) {
    const VirtualTimeUs limit = pc.clock.now() + static_cast<VirtualTimeUs>(hours * 3600e6);
    pc.clock.onAdvance = [limit](VirtualTimeUs now) {
        if (now > limit) throw PowerOff{3};
    };
    const auto start = std::chrono::steady_clock::now();
    try {
        runPelkorv7(pc.machine);
    } catch (const PowerOff&) {
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace pk7::bench
