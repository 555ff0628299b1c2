// Recordings as the interface box: the option value, the WAV layout (good files of every
// supported kind, malformed and truncated ones refused with their reason and never read out of
// bounds), the samples decoded, and the port on the virtual clock: edges per window, the
// recording's own pace, power, its end, a loop, a gap in the reads, a file cut short under it.
#include "platform/box/wav_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "platform/port_factory.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/real_clock.h"
#include "tests/support/signals.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

using test::addTone;
using test::silence;
using test::wavFile;

// The span only points into the string, so the string must outlive it. The callers pass strings
// held in their case tables or in local variables, never a temporary.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---- the option value ----

TEST(WavSpec, FileLoopAndReadTime) {
    struct Case {
        const char* optionText;
        const char* path;
        bool loop;
        double readUs;
    };
    // The defaults are no loop and 20 us a read. Options come after the path in any order, with or
    // without spaces around them. A piece behind a comma that is no option stays in the path, so
    // "a,b.wav,loop" gives the path "a,b.wav" and a loop.
    const Case cases[] = {
        {"wav:night.wav", "night.wav", false, 20},
        {"wav:/data/night.wav,loop", "/data/night.wav", true, 20},
        {"wav:night.wav,read=2.5", "night.wav", false, 2.5},
        {"wav:night.wav, read=100 , loop", "night.wav", true, 100},
        {"wav:a,b.wav,loop", "a,b.wav", true, 20},  // a comma of the file's own name
        {"wav:my loop.wav", "my loop.wav", false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        std::string error;
        const auto settings = parseWavSpec(c.optionText, error);
        ASSERT_TRUE(settings) << error;
        EXPECT_EQ(settings->path, c.path);
        EXPECT_EQ(settings->loop, c.loop);
        EXPECT_EQ(settings->readUs, c.readUs);
    }
    EXPECT_TRUE(isWavSpec("wav:x"));
    // The prefix counts only with its colon directly after "wav", so a longer word that starts the
    // same is not taken for a recording.
    EXPECT_FALSE(isWavSpec("wave:x"));
    EXPECT_FALSE(isWavSpec("/dev/ttyS0"));
}

TEST(WavSpec, MalformedValuesAreRefusedWithTheReason) {
    // The second text of each pair is only a part of the expected message, so the wording around
    // it may change. In "wav:loop" the lone word is taken as the option and not as a file of that
    // name, which leaves the value without a path.
    const std::pair<const char*, const char*> cases[] = {
        {"wav:", "no file given"},
        {"wav:loop", "no file given"},
        {"wav:a.wav,read=0", "read needs microseconds"},
        {"wav:a.wav,read=fast", "not 'fast'"},
        {"wav:a.wav,loop,loop", "'loop' given twice"},
        {"wav:a.wav,read=5,read=6", "'read' given twice"},
    };
    for (const auto& [optionText, reason] : cases) {
        SCOPED_TRACE(optionText);
        std::string error;
        EXPECT_FALSE(parseWavSpec(optionText, error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

// ---- the layout ----

std::string chunk(std::string_view id, const std::string& body) {
    std::string out(id);
    // The size is taken before the pad byte is added, as RIFF wants it: the pad keeps the next
    // chunk at an even offset but is not counted. "INFOabc" gives a size field of 7 and 8 + 7 + 1
    // = 16 bytes in all.
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
    out += body;
    if (body.size() & 1) out += '\0';
    return out;
}

// Writes the lowest bytes of the value, least significant first, and drops the rest. le(1000, 4)
// gives E8 03 00 00, and le(0xFFFE, 2) gives FE FF.
std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Builds the 16-byte PCM format body; the byte rate is worked out from rate and block align.
// Nothing checks that block align, channels and bits agree, which lets the malformed cases pass
// fields that contradict each other.
std::string fmtBody(int tag, int channels, int rate, int blockAlign, int bits) {
    return le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * blockAlign, 4) +
           le(blockAlign, 2) + le(bits, 2);
}

// The size field counts "WAVE" and the chunks but not the eight bytes before it. The first chunk
// therefore starts at offset 12, the base of all the offsets expected below.
std::string riff(const std::string& chunks) {
    return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// Extensible format chunk: 16 bytes, cbSize 22, valid bits, channel mask, sub-format GUID.
std::string extensibleBody(int subFormat, int channels, int rate, int bits) {
    // The block align is derived here, so an extensible body is consistent in itself: 2 channels
    // of 16 bits give 4 bytes a frame.
    const int align = channels * bits / 8;
    // The sub-format is the first two bytes of the GUID, and the 14 bytes behind it are the same
    // for each format. Their length must be given, because the literal holds zero bytes and would
    // otherwise end at the first one. The whole body is 16 + 2 + 2 + 4 + 16 = 40 bytes.
    return fmtBody(0xFFFE, channels, rate, align, bits) + le(22, 2) + le(bits, 2) + le(3, 4) +
           le(subFormat, 2) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

TEST(WavLayout, EverySupportedKindIsRead) {
    // The expected format lists channels, bits per sample, sample rate, offset of the first sample
    // byte and number of frames, in that order.
    struct Case {
        const char* name;
        std::string file;
        WavFormat expected;
    };
    const std::string frames8(10, '\x80');
    // The offsets add up from the 12-byte RIFF header, 8 bytes for each chunk header, and the
    // bodies with their pad. The plain case is 12 + 24 + 8 = 44. With the LIST chunk it is 12 + 26
    // + 16 + 8 = 62, which comes out right only if the reader skips the pad byte. Frames are data
    // bytes by frame size: 40 bytes of 16-bit stereo are 10.
    const Case cases[] = {
        {"8-bit mono, the simplest", riff(chunk("fmt ", fmtBody(1, 1, 8000, 1, 8)) + chunk("data", frames8)),
         {1, 8, 8000, 44, 10}},
        {"16-bit stereo at 44.1 kHz",
         riff(chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)) + chunk("data", std::string(40, '\0'))),
         {2, 16, 44100, 44, 10}},
        {"an 18-byte format chunk and a LIST chunk of odd size before the data",
         riff(chunk("fmt ", fmtBody(1, 1, 11025, 2, 16) + le(0, 2)) + chunk("LIST", "INFOabc") +
              chunk("data", std::string(6, '\0'))),
         {1, 16, 11025, 12 + 26 + 16 + 8, 3}},
        {"extensible PCM", riff(chunk("fmt ", extensibleBody(1, 2, 48000, 16)) + chunk("data", std::string(8, '\0'))),
         {2, 16, 48000, 12 + 48 + 8, 2}},
        {"the format chunk after the data",
         riff(chunk("data", std::string(4, '\0')) + chunk("fmt ", fmtBody(1, 1, 22050, 1, 8))),
         {1, 8, 22050, 20, 4}},
        {"a RIFF size left at 0 by a recorder that was stopped",
         [] {
             std::string f = riff(chunk("fmt ", fmtBody(1, 1, 8000, 1, 8)) + chunk("data", "abcd"));
             // Bytes 4 to 7 are the RIFF size. A reader that trusted them would find no room for
             // any chunk, so the real length of the file has to decide.
             f.replace(4, 4, le(0, 4));
             return f;
         }(),
         {1, 8, 8000, 44, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto format = parseWavBytes(bytesOf(c.file), error);
        ASSERT_TRUE(format) << error;
        EXPECT_EQ(format->channels, c.expected.channels);
        EXPECT_EQ(format->bitsPerSample, c.expected.bitsPerSample);
        EXPECT_EQ(format->sampleRateHz, c.expected.sampleRateHz);
        EXPECT_EQ(format->dataOffset, c.expected.dataOffset);
        EXPECT_EQ(format->frames, c.expected.frames);
    }
}

TEST(WavLayout, MalformedFilesAreRefusedWithTheReason) {
    const std::string fmt8 = chunk("fmt ", fmtBody(1, 1, 8000, 1, 8));
    // Eight bytes are a whole number of frames of 1, 2 or 4 bytes, so the cases with such frames
    // are not refused for a cut frame instead of the fault they are about.
    const std::string data = chunk("data", std::string(8, '\x80'));
    struct Case {
        const char* name;
        std::string file;
        const char* reasonPart;
    };
    // Each file carries a fault of its own, and the expected text names that fault. A refusal for
    // some other reason fails the test just as an acceptance does.
    const Case cases[] = {
        {"empty", "", "not a WAV file"},
        {"another RIFF form", "RIFF" + le(4, 4) + "AVI " + fmt8 + data, "not a WAV file"},
        {"big-endian RIFX", "RIFX" + le(4, 4) + "WAVE" + fmt8 + data, "not a WAV file"},
        {"no format chunk", riff(data), "no format chunk"},
        {"no data chunk", riff(fmt8), "no data chunk"},
        {"a format chunk too short", riff(chunk("fmt ", fmtBody(1, 1, 8000, 1, 8).substr(0, 14)) + data),
         "format chunk is too short"},
        {"float samples", riff(chunk("fmt ", fmtBody(3, 1, 8000, 4, 32)) + data), "not PCM (format 3)"},
        {"extensible float", riff(chunk("fmt ", extensibleBody(3, 1, 8000, 32)) + data), "not PCM"},
        {"extensible too short", riff(chunk("fmt ", extensibleBody(1, 1, 8000, 16).substr(0, 30)) + data),
         "extensible format chunk is too short"},
        {"a-law", riff(chunk("fmt ", fmtBody(6, 1, 8000, 1, 8)) + data), "not PCM (format 6)"},
        {"24-bit", riff(chunk("fmt ", fmtBody(1, 1, 8000, 3, 24)) + chunk("data", std::string(9, '\0'))),
         "24-bit samples"},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 8000, 0, 8)) + data), "0 channels"},
        {"six channels", riff(chunk("fmt ", fmtBody(1, 6, 8000, 6, 8)) + data), "6 channels"},
        {"a rate of 0", riff(chunk("fmt ", fmtBody(1, 1, 0, 1, 8)) + data), "sample rate 0 Hz"},
        {"a rate of 1 MHz", riff(chunk("fmt ", fmtBody(1, 1, 1000000, 1, 8)) + data), "1000000 Hz"},
        {"a block align that does not fit", riff(chunk("fmt ", fmtBody(1, 2, 8000, 3, 16)) + data),
         "block align 3"},
        {"an empty data chunk", riff(fmt8 + chunk("data", "")), "holds no samples"},
        {"data ending inside a frame",
         riff(chunk("fmt ", fmtBody(1, 2, 8000, 4, 16)) + chunk("data", std::string(6, '\0'))),
         "ends inside a sample frame"},
        {"a data size left at -1 by a recorder that was stopped",
         [&] {
             std::string f = riff(fmt8 + data);
             // The data size field is at 40: 12 bytes of RIFF header, 24 of format chunk and 4 of
             // the id "data". The value is the largest a 32-bit field can hold, so it also shows
             // that the size is not read as a negative number.
             f.replace(40, 4, le(0xFFFFFFFF, 4));
             return f;
         }(),
         "says 4294967295 bytes but only 8 follow"},
        {"a chunk before the data that runs past the end",
         riff(fmt8) + "LIST" + le(1000, 4) + "INFO", "'LIST' chunk runs past the end"},
        {"a file that ends inside a chunk header", riff(fmt8) + "da", "ends inside a chunk header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parseWavBytes(bytesOf(c.file), error));
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}

// A reader over bytes that fails the test on any read outside them.
struct BoundedReader {
    // Held by reference, so the string must live as long as the reader. This is why the callers
    // keep the cut or generated file in a named variable.
    const std::string& file;
    std::size_t operator()(std::int64_t offset, std::span<std::uint8_t> out) const {
        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
        // void. The code goes on after a failure and needs the bounds check below for its own
        // sake.
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset + static_cast<std::int64_t>(out.size()),
                  static_cast<std::int64_t>(file.size()))
            << "read of " << out.size() << " bytes at " << offset;
        if (offset < 0 || static_cast<std::size_t>(offset) >= file.size()) return 0;
        // A read that reaches over the end is cut to the bytes there are, and the count returned
        // tells the caller so. In a file of 10 bytes, a read of 4 at offset 8 gives 2, after the
        // expectation above has failed.
        const std::size_t n = std::min(out.size(), file.size() - static_cast<std::size_t>(offset));
        if (n > 0) std::memcpy(out.data(), file.data() + offset, n);
        return n;
    }
};

// A RIFF file can be cut at the end of any chunk and still look well formed up to there. The test
// needs each shorter length refused, whether the cut falls in a header, in a pad byte, between
// chunks or in the samples.
TEST(WavLayout, EveryCutOfAGoodFileIsRefusedAndNothingIsReadOutsideIt) {
    std::vector<float> samples = silence(0.01, 8000);
    addTone(samples, 8000, 1000, 0.5);
    // The data chunk comes last and its 16-bit stereo body is even, so no pad byte ends the file
    // and even the cut by one byte takes away a sample byte. The LIST body of 5 bytes does put a
    // pad byte in the middle. The substr drops the helper's own 44-byte header.
    const std::string good =
        riff(chunk("fmt ", fmtBody(1, 2, 8000, 4, 16)) + chunk("LIST", "INFOx") +
             chunk("data", wavFile(samples, 8000, 16, 2).substr(44)));
    std::string error;
    // The whole file has to be accepted first. Otherwise the refusals below could all come from a
    // fault in the file and say nothing about the cuts.
    ASSERT_TRUE(parseWavBytes(bytesOf(good), error)) << error;
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string cut = good.substr(0, length);
        EXPECT_FALSE(
            parseWavLayout(BoundedReader{cut}, static_cast<std::int64_t>(cut.size()), error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(WavLayout, RandomFilesNeverReadOutsideThemselves) {
    // Random chunks with sizes that are often wrong, format fields from near the valid ones,
    // files cut anywhere: every read stays inside the file, and an accepted layout lies in it.
    std::mt19937 random(5);
    // Gives 0 to n - 1, so n must not be 0. The generator has a fixed seed, which lets a failing
    // run be repeated.
    auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string chunks;
        const int count = 1 + below(4);
        for (int k = 0; k < count; ++k) {
            static const char* const ids[] = {"fmt ", "data", "LIST", "fact"};
            const std::string id = ids[below(4)];
            std::string body;
            // Three in four format chunks get a body with the right structure; purely random bytes
            // would hardly ever make a valid one. The others fall through to random bytes.
            if (id == "fmt " && below(4) != 0) {
                static const int tags[] = {1, 1, 3, 0xFFFE};
                // Channels run from 0 to 3 and bits are 8, 16 or 24, so both ranges reach just
                // past what the reader accepts.
                const int channels = below(4), bits = 8 * (1 + below(3));
                body = below(5) == 0 ? extensibleBody(below(3), channels, 8000, bits)
                                     : fmtBody(tags[below(4)], channels, 4000 * below(13),
                                               below(2) ? channels * bits / 8 : below(8), bits);
                // Gives the body a length from 0 to 39: a longer one is cut, a shorter one is
                // filled up with zero bytes.
                if (below(4) == 0) body.resize(static_cast<std::size_t>(below(40)));
            } else {
                for (int i = below(48); i > 0; --i) body += static_cast<char>(random());
            }
            std::string c = chunk(id, body);
            // One chunk in three gets a wrong size in its bytes 4 to 7. Half of these are below
            // 64, so that they end near the real chunks, and the other half can be any 32-bit
            // number. The reader then looks for the next chunk at a place where none was written.
            if (below(3) == 0) c.replace(4, 4, le(random() % 64 + (below(2) ? 0 : random()), 4));
            chunks += c;
        }
        std::string file = riff(chunks);
        if (below(3) == 0)
            file.resize(static_cast<std::size_t>(below(static_cast<unsigned>(file.size()) + 1)));
        std::string error;
        const auto format =
            parseWavLayout(BoundedReader{file}, static_cast<std::int64_t>(file.size()), error);
        if (!format) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++accepted;
        // The rule an accepted layout must keep: its last frame ends inside the file. Whoever
        // plays the recording can then work out offsets from frame numbers alone.
        EXPECT_LE(format->dataOffset + format->frames * format->frameBytes(),
                  static_cast<std::int64_t>(file.size()));
        EXPECT_GE(format->frames, 1);
    }
    // Without this the test would also pass if every file were refused and the checks on accepted
    // layouts never ran.
    EXPECT_GT(accepted, 20) << "the generator should reach acceptable layouts too";
}

TEST(WavDecode, SamplesToFullScaleAndStereoToItsMean) {
    // The offset of 0 plays no part here, because the decoder is handed the sample bytes
    // themselves. The frame count matches the size of the output array.
    WavFormat eight{1, 8, 8000, 0, 3};
    const std::uint8_t bytes8[] = {0, 128, 255};
    float out8[3];
    decodeWavFrames(eight, bytes8, out8);
    // 8-bit samples are unsigned with their zero at 128, so the value is (byte - 128) / 128: 0
    // gives -1, 128 gives 0 and 255 gives 127/128, just short of full scale.
    EXPECT_FLOAT_EQ(out8[0], -1.0f);
    EXPECT_FLOAT_EQ(out8[1], 0.0f);
    EXPECT_FLOAT_EQ(out8[2], 127.0f / 128);

    WavFormat sixteenStereo{2, 16, 8000, 0, 2};
    const std::uint8_t bytes16[] = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0xC0};
    float out16[2];
    decodeWavFrames(sixteenStereo, bytes16, out16);
    // 16-bit samples are signed, low byte first. 00 80 is -32768 and FF 7F is 32767, the two
    // channels of the first frame. In the second, 00 40 is 16384 and 00 C0 is -16384, or 0.5 and
    // -0.5, whose mean is 0.
    EXPECT_FLOAT_EQ(out16[0], 0.5f * (-1.0f + 32767.0f / 32768));
    EXPECT_FLOAT_EQ(out16[1], 0.0f);

    WavFormat eightStereo{2, 8, 8000, 0, 1};
    const std::uint8_t bytes8s[] = {192, 128};
    float out8s[1];
    decodeWavFrames(eightStereo, bytes8s, out8s);
    // 192 is (192 - 128) / 128 = 0.5 on the left and 128 is 0 on the right, so the mean is 0.25.
    EXPECT_FLOAT_EQ(out8s[0], 0.25f);
}

// ---- the port on the virtual clock ----

constexpr CivilDateTime AFTERNOON{2004, 1, 5, 14, 0, 0};

// A recording on a test drive of its own, opened as COM1 with its own clock and log. The port
// starts without power; a test has to switch it on before edges come.
struct Recording {
    explicit Recording(const std::string& bytes, std::string options = "")
        : drive(false), clock(toVirtualTime(AFTERNOON)) {
        path = drive.root() / "take.wav";
        test::writeBytes(path, bytes);
        std::string error;
        auto settings = parseWavSpec("wav:" + path.string() + options, error);
        EXPECT_TRUE(settings) << error;
        port = WavPort::open("COM1", *settings, clock, error, log);
        EXPECT_TRUE(port) << error;
    }
    // Counts windows directly after each other, with no time between them. At the default 20 us,
    // 5000 reads make a window of 0.1 s.
    std::vector<std::int64_t> windows(int count, std::int64_t reads) {
        std::vector<std::int64_t> out;
        for (int i = 0; i < count; ++i) out.push_back(port->countRisingEdges(reads));
        return out;
    }
    test::TestDrive drive;
    std::filesystem::path path;
    VirtualClock clock;
    std::ostringstream log;
    // Declared last so that it is destroyed first: the port goes on using the clock and the log
    // after it was opened, and both have to outlive it.
    std::unique_ptr<WavPort> port;
};

std::string toneWav(double seconds, int rate, double hz, int bits = 16, int channels = 1) {
    auto s = silence(seconds, rate);
    addTone(s, rate, hz, 0.4);
    return wavFile(s, rate, bits, channels);
}

TEST(WavPort, AToneGivesItsEdgesPerWindowAtAnyRateAndKind) {
    struct Case {
        int rate, bits, channels;
    };
    const Case cases[] = {{8000, 8, 1},   {8000, 16, 2},  {11025, 16, 1}, {22050, 8, 2},
                          {44100, 16, 2}, {48000, 16, 1}, {96000, 16, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + " bits, " +
                     std::to_string(c.channels) + " channel(s)");
        Recording take(toneWav(2, c.rate, 1000, c.bits, c.channels));
        take.port->writeModemControl(MODEM_CONTROL_POWER_ON);
        // 5000 reads of 20 us: a tenth of a second, a hundred periods of the tone.
        const auto got = take.windows(10, 5000);
        for (std::size_t w = 0; w < got.size(); ++w) EXPECT_NEAR(got[w], 100, 1) << "window " << w;
        EXPECT_EQ(take.clock.elapsedUs(), 1'000'000) << "each read took 20 us of virtual time";
        // One second holds c.rate samples, numbered from 0. The last read falls at exactly 1 s, on
        // the sample with the number c.rate, so one more has been played: 8001 at 8000 Hz.
        EXPECT_EQ(take.port->samplesPlayed(), c.rate + 1) << "the samples up to the last read";
    }
}

TEST(WavPort, ReadsShowEachRisingEdgeOnceAsExactly0x11) {
    // 250 Hz at 8 kHz, reads of 100 us: 40 reads a period, one of them 0x11, one 0x01.
    Recording take(toneWav(1, 8000, 250), ",read=100");
    take.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    int rising = 0, falling = 0, other = 0;
    // 4000 reads of 100 us are 0.4 s, or 100 periods of the 250 Hz tone, so about 100 edges each
    // way are due.
    for (int i = 0; i < 4000; ++i) {
        const std::uint8_t status = take.port->readModemStatus();
        // A read that finds the line just risen has both the CTS bit and its delta bit, one that
        // finds it just fallen has the delta bit alone. Between edges the status is CTS or 0, so
        // anything else counts as other.
        if (status == RISING_EDGE_STATUS)
            ++rising;
        else if (status == MSR_DELTA_CTS)
            ++falling;
        else if (status != 0 && status != MSR_CTS)
            ++other;
    }
    EXPECT_NEAR(rising, 100, 1);
    EXPECT_NEAR(falling, 100, 1);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(take.clock.elapsedUs(), 400'000);
}

// A window counted in blocks gives what its reads one by one give, whether the reads are as
// dense as the samples (the samples' rises taken as a block) or sparser (runs of reads), on a
// noisy tone whose chatter puts several changes between two sparse reads, to the recording's
// end and across a power-off.
TEST(WavPort, WindowsCountedInBlocksMatchTheirReadsOneByOne) {
    // The read times lie on both sides of the sample spacing. At 8000 Hz a sample lasts 125 us, so
    // reads of 20 us see it several times and reads of 125 us once. At 44100 Hz reads of 200 us
    // step over about nine samples. Windows of 1 and 7 reads test how state carries from one short
    // window to the next.
    struct Case {
        int rate;
        const char* read;
        std::int64_t reads;
    } cases[] = {
        {8000, "", 6165},          {8000, ",read=125", 400},  {48000, "", 5000},
        {48000, ",read=21", 4000}, {44100, ",read=200", 500}, {8000, "", 1},
        {22050, ",read=45", 7},    {96000, ",read=3", 3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz" + c.read + ", windows of " +
                     std::to_string(c.reads));
        auto s = silence(3, c.rate);
        // The tone starts at 0.3 s and lasts 2 s, weak against the noise added below. There is
        // noise alone before and after it.
        addTone(s, c.rate, 700, 0.05, 0.3, 2);
        test::addNoise(s, 0.03, 7);
        const std::string file = wavFile(s, c.rate);
        // Two ports play equal files on separate clocks: one is counted by window, the other read
        // by read. Both must get the same power switches and pauses, or they would part for
        // reasons that have nothing to do with the counting.
        Recording windows(file, c.read), reads(file, c.read);
        for (Recording* take : {&windows, &reads})
            take->port->writeModemControl(MODEM_CONTROL_POWER_ON);
        std::int64_t total = 0;
        for (int w = 0; w < 60; ++w) {
            if (w == 40)
                for (Recording* take : {&windows, &reads})
                    take->port->writeModemControl(MODEM_CONTROL_POWER_OFF);
            if (w == 45)
                for (Recording* take : {&windows, &reads})
                    take->port->writeModemControl(MODEM_CONTROL_POWER_ON);
            const std::int64_t counted = windows.port->countRisingEdges(c.reads);
            std::int64_t oneByOne = 0;
            for (std::int64_t r = 0; r < c.reads; ++r)
                if (reads.port->readModemStatus() == RISING_EDGE_STATUS) ++oneByOne;
            // Stops at the first difference, as the windows after it would start from states that
            // no longer agree.
            ASSERT_EQ(counted, oneByOne) << "window " << w;
            total += counted;
            // Windows apart by a pause, as the scan end's work puts them.
            if (w % 10 == 9)
                for (Recording* take : {&windows, &reads}) take->clock.pauseMs(37);
        }
        EXPECT_GT(total, 0);
        // Equal counts are not enough. The block count must also leave the position in the
        // recording and the virtual time where the single reads leave them.
        EXPECT_EQ(windows.port->samplesPlayed(), reads.port->samplesPlayed());
        EXPECT_EQ(windows.clock.now(), reads.clock.now());
    }
}

TEST(WavPort, TheRecordingStartsAtTheFirstPowerUpAndPlaysOnWhetherReadOrNot) {
    // Tone for 1 s, silence for 9 s, tone again from 10 s.
    auto s = silence(12, 8000);
    addTone(s, 8000, 1000, 0.4, 0, 1);
    addTone(s, 8000, 1000, 0.4, 10, 2);
    Recording take(wavFile(s, 8000));
    EXPECT_EQ(take.port->countRisingEdges(5000), 0) << "unpowered: no edges";
    take.clock.pauseMs(5000);  // a dialog before the power-up does not use up the recording
    // Time 0 of the recording is here. A window of 0.1 s, 3 s of pause, another window and 6.8 s
    // of pause then add up to 10.0 s, where the tone comes back. If the time before the power-up
    // counted, the next window would start at 5.1 s, in the silence, and find no edges.
    take.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    EXPECT_NEAR(take.port->countRisingEdges(5000), 100, 1);
    take.clock.pauseMs(3000);  // in the silence now
    EXPECT_EQ(take.port->countRisingEdges(5000), 0);
    take.clock.pauseMs(6800);  // a long gap: at 10.0 s of the recording
    EXPECT_NEAR(take.port->countRisingEdges(5000), 100, 1);
    take.port->writeModemControl(MODEM_CONTROL_POWER_OFF);
    EXPECT_EQ(take.port->countRisingEdges(5000), 0) << "switched off: no edges";
    EXPECT_EQ(take.port->readModemStatus() & MSR_CTS, 0);
}

TEST(WavPort, TheEndIsSaidOnceAndReadsAsNoEdgesUnlessLooped) {
    auto s = silence(1, 8000);
    addTone(s, 8000, 1000, 0.4);
    const std::string file = wavFile(s, 8000);
    {
        Recording take(file);
        take.port->writeModemControl(MODEM_CONTROL_POWER_ON);
        const auto got = take.windows(15, 5000);
        // Windows 0 to 9 lie inside the one second of tone and windows 11 to 14 behind it. Window
        // 10 begins at the very end and is not checked.
        for (int w = 0; w < 10; ++w) EXPECT_NEAR(got[w], 100, 1) << "window " << w;
        for (int w = 11; w < 15; ++w) EXPECT_EQ(got[w], 0) << "window " << w;
        EXPECT_TRUE(take.port->ended());
        const std::string said = take.log.str();
        EXPECT_NE(said.find("COM1: "), std::string::npos);
        EXPECT_NE(said.find("end of the recording"), std::string::npos) << said;
        // The first line break is also the last character, so the log holds exactly one line
        // although several windows were read after the end.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
    }
    {
        Recording take(file, ",loop");
        take.port->writeModemControl(MODEM_CONTROL_POWER_ON);
        const auto got = take.windows(35, 5000);
        for (std::size_t w = 0; w < got.size(); ++w) EXPECT_NEAR(got[w], 100, 2) << "window " << w;
        EXPECT_FALSE(take.port->ended());
        EXPECT_EQ(take.log.str(), "");
        take.clock.pauseMs(3600 * 1000);  // an hour later the loop still plays
        EXPECT_NEAR(take.port->countRisingEdges(5000), 100, 2);
    }
}

TEST(WavPort, TheSameRecordingGivesTheSameLevelsOnEveryRun) {
    auto s = silence(5, 11025);
    test::addNoise(s, 0.08, 21);
    test::addEcho(s, 11025, 1500, 0.7, 2, 0.5, 0.2);
    const std::string file = wavFile(s, 11025);
    std::vector<std::int64_t> first, second;
    // Each pass has its own drive, clock and port, so nothing is carried from the first run to the
    // second.
    for (auto* out : {&first, &second}) {
        Recording take(file);
        take.port->writeModemControl(MODEM_CONTROL_POWER_ON);
        *out = take.windows(40, 6000);
    }
    EXPECT_EQ(first, second);
    std::int64_t low = first[0], high = first[0];
    // 40 windows of 6000 reads last 4.8 s of the 5 s recorded. The spread therefore comes from the
    // sound itself and not from empty windows after the end.
    for (auto v : first) low = std::min(low, v), high = std::max(high, v);
    EXPECT_GT(high - low, 10) << "the noise and the echo do move the level";
}

TEST(WavPort, AFileCutShortWhilePlayingReadsAsNoEdgesAndIsSaidOnce) {
    Recording take(toneWav(10, 8000, 1000));
    take.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    EXPECT_NEAR(take.port->countRisingEdges(5000), 100, 1);
    // The port opened the file when it held ten seconds, so the layout it knows promises samples
    // that are now gone. 44 bytes of header and 8000 samples of 2 bytes remain.
    std::filesystem::resize_file(take.path, 44 + 2 * 8000);  // one second left
    const auto got = take.windows(30, 5000);
    // The 30 windows run to 3.1 s, well past the cut at 1 s. Only the last is checked, which
    // leaves open in which window the edges stop.
    EXPECT_EQ(got.back(), 0);
    EXPECT_TRUE(take.port->ended());
    const std::string said = take.log.str();
    EXPECT_NE(said.find("could not be read any more"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
}

using test::RealClock;

TEST(WavPort, OnTheLiveHostTheRecordingPlaysInRealTime) {
    test::TestDrive drive(false);
    test::writeBytes(drive.root() / "take.wav", toneWav(2, 8000, 1000));
    RealClock clock;
    std::string error;
    std::ostringstream log;
    auto port =
        WavPort::open("COM1", *parseWavSpec("wav:" + (drive.root() / "take.wav").string(), error),
                      clock, error, log);
    ASSERT_TRUE(port) << error;
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    // Taken after the power-up, so the time measured covers the reads alone. Only a lower limit is
    // checked below, since a busy host may take longer.
    const std::int64_t start = steadyNowNs();
    for (int w = 0; w < 10; ++w)
        EXPECT_NEAR(port->countRisingEdges(5000), 100, 1) << "window " << w;
    // Each read took its 20 us of real time: ten windows of 5000 reads last a second at least.
    EXPECT_GE(steadyNowNs() - start, 1'000'000'000);
    // A pause of the program lets the recording play on in real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // At least 1 s of reads and 1.2 s of sleep make 2.2 s, past the end of the two-second
    // recording.
    EXPECT_EQ(port->countRisingEdges(5000), 0) << "the recording ended meanwhile";
    EXPECT_NE(log.str().find("end of the recording"), std::string::npos) << log.str();
}

TEST(WavPort, ThePortFactoryOpensRecordingsAndRefusesBadOnes) {
    test::TestDrive drive(false);
    VirtualClock clock(toVirtualTime(AFTERNOON));
    test::writeBytes(drive.root() / "good.wav", toneWav(1, 8000, 1000));
    // The header still promises 16000 bytes of samples, but only 1000 - 44 = 956 follow it.
    test::writeBytes(drive.root() / "cut.wav", toneWav(1, 8000, 1000).substr(0, 1000));
    PortSpecError error;
    auto good =
        makePortBackend("COM2", "wav:" + (drive.root() / "good.wav").string(), clock, error);
    ASSERT_TRUE(good) << error.message;
    good->writeModemControl(MODEM_CONTROL_POWER_ON);
    EXPECT_NEAR(good->countRisingEdges(5000), 100, 1);

    // The factory has to pass on the reason from each stage: reading the option value, opening the
    // path and checking the layout.
    const std::pair<std::string, const char*> refused[] = {
        {"wav:" + (drive.root() / "cut.wav").string(), "a truncated recording"},
        {"wav:" + (drive.root() / "missing.wav").string(), "No such file"},
        {"wav:" + drive.root().string(), "is not a file"},
        {"wav:", "no file given"},
    };
    for (const auto& [optionText, reason] : refused) {
        SCOPED_TRACE(optionText);
        EXPECT_FALSE(makePortBackend("COM2", optionText, clock, error));
        EXPECT_NE(error.message.find(reason), std::string::npos) << error.message;
    }
}

}  // namespace
}  // namespace pk7
