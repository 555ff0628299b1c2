// Synthetic receiver audio for the comparator, recording and sound-card tests and benchmarks:
// tones, bursts and noise as float samples (full scale +-1), and WAV files made from them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace pk7::test {

inline std::vector<float> silence(double seconds, int rateHz) {
    return std::vector<float>(static_cast<std::size_t>(std::llround(seconds * rateHz)), 0.0f);
}

// Adds a sine of `hz` at `amplitude` from `startS` for `seconds`; the phase is 0 at startS.
inline void addTone(std::vector<float>& samples, int rateHz, double hz, double amplitude,
                    double startS = 0, double seconds = 1e30, double phase = 0) {
    const auto first = static_cast<std::size_t>(std::max(0.0, std::ceil(startS * rateHz)));
    const double endS = std::min(startS + seconds, static_cast<double>(samples.size()) / rateHz);
    for (std::size_t i = first; i < samples.size() && static_cast<double>(i) / rateHz < endS; ++i) {
        const double t = static_cast<double>(i) / rateHz - startS;
        samples[i] +=
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * t + phase));
    }
}

// Adds a tone that rises to `amplitude` within 20 ms at `startS`, holds for `plateauS`, then
// decays with time constant `decayS` until it is below a thousandth: a meteor echo's envelope.
inline void addEcho(std::vector<float>& samples, int rateHz, double hz, double amplitude,
                    double startS, double plateauS, double decayS) {
    const double riseS = 0.02;
    const double endS = startS + riseS + plateauS + decayS * std::log(1000.0);
    const auto first = static_cast<std::size_t>(std::ceil(startS * rateHz));
    for (std::size_t i = first; i < samples.size() && static_cast<double>(i) / rateHz < endS; ++i) {
        const double t = static_cast<double>(i) / rateHz - startS;
        double envelope = 1;
        if (t < riseS)
            envelope = t / riseS;
        else if (t > riseS + plateauS)
            envelope = std::exp(-(t - riseS - plateauS) / decayS);
        samples[i] +=
            static_cast<float>(amplitude * envelope * std::sin(2 * std::numbers::pi * hz * t));
    }
}

// Adds white gaussian noise of standard deviation `sigma`, the same for the same seed.
inline void addNoise(std::vector<float>& samples, double sigma, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    for (float& s : samples) s += static_cast<float>(gauss(random));
}

// The samples as a RIFF WAVE file: 8-bit (unsigned) or 16-bit PCM, mono or stereo (the same
// signal on both channels, or `right` when given). Samples beyond full scale are clipped.
inline std::string wavFile(std::span<const float> samples, int rateHz, int bits = 16,
                           int channels = 1, std::span<const float> right = {}) {
    const int frameBytes = channels * bits / 8;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * frameBytes);
    std::string out;
    auto u16 = [&](unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += "RIFF";
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<unsigned>(channels));
    u32(static_cast<std::uint32_t>(rateHz));
    u32(static_cast<std::uint32_t>(rateHz * frameBytes));
    u16(static_cast<unsigned>(frameBytes));
    u16(static_cast<unsigned>(bits));
    out += "data";
    u32(dataBytes);
    out.reserve(out.size() + dataBytes);
    auto put = [&](float value) {
        const double v = std::clamp(static_cast<double>(value), -1.0, 32767.0 / 32768.0);
        if (bits == 8) {
            out += static_cast<char>(std::clamp(std::lround(v * 128 + 128), 0L, 255L));
        } else {
            u16(static_cast<unsigned>(
                static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32768)))));
        }
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        put(samples[i]);
        if (channels == 2) put(right.empty() ? samples[i] : right[i]);
    }
    return out;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pk7::test
