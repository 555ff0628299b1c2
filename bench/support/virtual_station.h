// A station on the virtual PC run for a span of virtual time, for the benchmarks.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/station_drive.h"
#include "core/program.h"
#include "platform/port_factory.h"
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

// The wall time, in seconds, of `hours` virtual hours of a calibrated station (window of 6165
// reads, 32 s scans, saving at the hour) on a fresh drive at `drive`, with COM1 `device`, from
// 28 February 2004 at 20:00 (the month's end and a leap day within a week).
inline double runCalibratedStation(const std::filesystem::path& drive, const std::string& device,
                                   bool recording, double hours) {
    std::filesystem::remove_all(drive);
    makeStationDrive(drive, crlf({"COM1", "  6165", "70", "70", recording ? "RAW" : "NO FILE", "32",
                                  " 1.2500000000E-01", "10", "GB", "0"}));
    VirtualPc pc(drive, {2004, 2, 28, 20, 0, 0});
    PortSpecError error;
    auto port = makePortBackend("COM1", device, pc.clock, error);
    if (!port) {
        std::fprintf(stderr, "%s: %s\n", device.c_str(), error.message.c_str());
        std::exit(2);
    }
    pc.ports.attach(0, std::move(port));
    return runStationFor(pc, hours);
}

}  // namespace pk7::bench
