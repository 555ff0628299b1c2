// Raw PCM streams as the interface box: the option value, the sample formats, a FIFO on the
// virtual clock (every sample played at its rate, the end said once), standard input fed from
// a pipe on the live host at the writer's pace (bursts counted, a stall said once and read as
// no edges, the shutdown not held up by it), and a whole station calibrating and counting
// echoes from a FIFO.
#include "platform/box/pcm_port.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "platform/port_factory.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/real_clock.h"
#include "tests/support/signals.h"
#include "tests/support/station.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

using test::addTone;
using test::silence;

TEST(PcmSpec, StreamAndItsOptions) {
    struct Case {
        const char* value;
        const char* path;
        int rate;
        PcmSampleFormat format;
        int channels;
        double readUs;
    };
    const Case cases[] = {
        {"pcm:-", "-", 48000, PcmSampleFormat::S16le, 1, 20},
        {"pcm:-,rate=8000", "-", 8000, PcmSampleFormat::S16le, 1, 20},
        {"pcm:/run/sdr.fifo,format=u8,channels=2", "/run/sdr.fifo", 48000, PcmSampleFormat::U8, 2,
         20},
        {"pcm:a,b.raw,rate=96000,format=f32le,read=10", "a,b.raw", 96000, PcmSampleFormat::F32le, 1,
         10},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto settings = parsePcmSpec(c.value, error);
        ASSERT_TRUE(settings) << c.value << ": " << error;
        EXPECT_EQ(settings->path, c.path) << c.value;
        EXPECT_EQ(settings->rateHz, c.rate) << c.value;
        EXPECT_EQ(settings->format, c.format) << c.value;
        EXPECT_EQ(settings->channels, c.channels) << c.value;
        EXPECT_DOUBLE_EQ(settings->readUs, c.readUs) << c.value;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"pcm:", "no file given"},
        {"pcm:-,rate=999", "not a sample rate"},
        {"pcm:-,rate=48k", "not a sample rate"},
        {"pcm:-,format=s24le", "not s16le, u8 or f32le"},
        {"pcm:-,channels=0", "not 1 to 8"},
        {"pcm:-,channels=9", "not 1 to 8"},
        {"pcm:-,rate=8000,rate=8000", "given twice"},
        {"wav:x", "not a stream"},
    };
    for (const auto& [value, reason] : refused) {
        std::string error;
        EXPECT_FALSE(parsePcmSpec(value, error)) << value;
        EXPECT_NE(error.find(reason), std::string::npos) << value << ": " << error;
    }
}

TEST(PcmDecode, EachFormatToFullScaleAndChannelsToTheirMean) {
    PcmSettings s16;
    const std::uint8_t bytes16[] = {0x00, 0x40, 0x00, 0x80, 0xff, 0x7f};
    float out16[3];
    decodePcmFrames(s16, bytes16, out16);
    EXPECT_FLOAT_EQ(out16[0], 0.5f);
    EXPECT_FLOAT_EQ(out16[1], -1.0f);
    EXPECT_NEAR(out16[2], 1.0f, 1e-4);

    PcmSettings u8Stereo;
    u8Stereo.format = PcmSampleFormat::U8;
    u8Stereo.channels = 2;
    const std::uint8_t bytes8[] = {192, 128, 0, 64};
    float out8[2];
    decodePcmFrames(u8Stereo, bytes8, out8);
    EXPECT_FLOAT_EQ(out8[0], 0.25f);
    EXPECT_FLOAT_EQ(out8[1], -0.75f);

    PcmSettings f32;
    f32.format = PcmSampleFormat::F32le;
    const float values[] = {0.25f, -3.0f, 7.5f, std::numeric_limits<float>::quiet_NaN()};
    std::uint8_t bytes32[sizeof values];
    std::memcpy(bytes32, values, sizeof values);  // the test machine is little-endian
    float out32[4];
    decodePcmFrames(f32, bytes32, out32);
    EXPECT_FLOAT_EQ(out32[0], 0.25f);
    EXPECT_FLOAT_EQ(out32[1], -1.0f) << "clipped";
    EXPECT_FLOAT_EQ(out32[2], 1.0f) << "clipped";
    EXPECT_FALSE(std::isnan(out32[3])) << "a NaN never reaches the comparator";
}

// Samples as s16le bytes.
std::string s16Bytes(const std::vector<float>& samples) {
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (float s : samples) {
        const auto v =
            static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 0.99997f) * 32768));
        bytes += static_cast<char>(v & 0xff);
        bytes += static_cast<char>((v >> 8) & 0xff);
    }
    return bytes;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A FIFO in a test folder, written whole by a thread of its own and then closed.
struct FifoWriter {
    explicit FifoWriter(std::string bytes) : drive(false) {
        path = drive.root() / "sdr.fifo";
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        // The reader may leave before the end: a write then fails instead of raising SIGPIPE.
        previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
        thread = std::thread([this, data = std::move(bytes)] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            writeAll(fd, data);
            ::close(fd);
        });
    }
    ~FifoWriter() {
        // A writer still waiting for its reader is let go by opening the FIFO once.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread.join();
        if (fd >= 0) ::close(fd);
        std::signal(SIGPIPE, previousPipeAction);
    }
    test::TestDrive drive;
    std::filesystem::path path;
    std::thread thread;
    void (*previousPipeAction)(int) = SIG_DFL;
};

constexpr CivilDateTime AFTERNOON{2004, 1, 5, 14, 0, 0};

TEST(PcmPort, AFifoOnTheVirtualClockPlaysEverySampleThenEndsOnce) {
    auto samples = silence(1, 8000);
    addTone(samples, 8000, 1000, 0.4);
    FifoWriter writer(s16Bytes(samples));
    VirtualClock clock(toVirtualTime(AFTERNOON));
    std::ostringstream log;
    std::string error;
    auto port =
        PcmPort::open("COM1", *parsePcmSpec("pcm:" + writer.path.string() + ",rate=8000", error),
                      clock, error, log);
    ASSERT_TRUE(port) << error;
    EXPECT_EQ(port->countRisingEdges(5000), 0) << "unpowered: no edges";
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    for (int w = 0; w < 10; ++w)
        EXPECT_NEAR(port->countRisingEdges(5000), 100, 1) << "window " << w;
    for (int w = 0; w < 4; ++w) EXPECT_EQ(port->countRisingEdges(5000), 0) << "after the end";
    EXPECT_EQ(port->samplesPlayed(), 8000);
    EXPECT_TRUE(port->ended());
    const std::string said = log.str();
    EXPECT_NE(said.find("COM1: " + writer.path.string() + ": end of the stream"), std::string::npos)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
}

// A stream socket whose far end a thread of its own writes `bytes` to and then closes.
struct SocketWriter {
    explicit SocketWriter(std::string bytes) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        readEnd = ends[0];
        thread = std::thread([fd = ends[1], data = std::move(bytes)] {
            std::string_view rest = data;
            while (!rest.empty()) {
                // No SIGPIPE when the port closes its end before the last byte.
                const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            ::close(fd);
        });
    }
    ~SocketWriter() { thread.join(); }
    int readEnd = -1;
    std::thread thread;
};

// Any readable descriptor feeds the port; a window counted in blocks gives what its reads one
// by one give, through power cuts, pauses between windows, and the stream's end in a window.
TEST(PcmPort, ASocketFeedsItAndWindowsCountedInBlocksMatchTheirReadsOneByOne) {
    struct Case {
        int rate;
        double readUs;
        std::int64_t reads;
    } cases[] = {
        {8000, 20, 6165},  {8000, 125, 400},  {48000, 20, 5000},
        {48000, 21, 4000}, {44100, 200, 500}, {22050, 45, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, reads of " + std::to_string(c.readUs) +
                     " us, windows of " + std::to_string(c.reads));
        auto s = silence(2, c.rate);
        addTone(s, c.rate, 700, 0.05, 0.3, 1.2);
        test::addNoise(s, 0.03, 7);
        const std::string bytes = s16Bytes(s);
        PcmSettings settings;
        settings.path = "socket";
        settings.rateHz = c.rate;
        settings.readUs = c.readUs;
        SocketWriter windowsWriter(bytes), readsWriter(bytes);
        VirtualClock windowsClock(toVirtualTime(AFTERNOON)), readsClock(toVirtualTime(AFTERNOON));
        std::ostringstream windowsLog, readsLog;
        std::string error;
        auto windows =
            PcmPort::fromDescriptor("COM1", settings, windowsWriter.readEnd,
                                    PcmPort::Descriptor::Closed, windowsClock, error, windowsLog);
        ASSERT_TRUE(windows) << error;
        auto reads =
            PcmPort::fromDescriptor("COM1", settings, readsWriter.readEnd,
                                    PcmPort::Descriptor::Closed, readsClock, error, readsLog);
        ASSERT_TRUE(reads) << error;
        for (PcmPort* take : {windows.get(), reads.get()})
            take->writeModemControl(MODEM_CONTROL_POWER_ON);
        // The windows run on past the stream's end (2 s).
        const int count = static_cast<int>(3e6 / (c.readUs * static_cast<double>(c.reads))) + 2;
        std::int64_t total = 0;
        for (int w = 0; w < count; ++w) {
            if (w == count / 3)
                for (PcmPort* take : {windows.get(), reads.get()})
                    take->writeModemControl(MODEM_CONTROL_POWER_OFF);
            if (w == count / 3 + 2)
                for (PcmPort* take : {windows.get(), reads.get()})
                    take->writeModemControl(MODEM_CONTROL_POWER_ON);
            const std::int64_t counted = windows->countRisingEdges(c.reads);
            std::int64_t oneByOne = 0;
            for (std::int64_t r = 0; r < c.reads; ++r)
                if (reads->readModemStatus() == RISING_EDGE_STATUS) ++oneByOne;
            ASSERT_EQ(counted, oneByOne) << "window " << w;
            total += counted;
            if (w % 5 == 4) {
                windowsClock.pauseMs(37);
                readsClock.pauseMs(37);
            }
        }
        EXPECT_GT(total, 0);
        EXPECT_EQ(windows->samplesPlayed(), 2 * c.rate) << "every sample once";
        EXPECT_EQ(reads->samplesPlayed(), 2 * c.rate);
        EXPECT_EQ(windowsClock.now(), readsClock.now());
        EXPECT_TRUE(windows->ended());
        EXPECT_NE(windowsLog.str().find("COM1: socket: end of the stream"), std::string::npos)
            << windowsLog.str();
        EXPECT_EQ(windowsLog.str(), readsLog.str());
    }
}

using test::RealClock;

// Standard input replaced by the read end of a pipe for the test's life.
struct PipeOnStandardInput {
    PipeOnStandardInput() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        savedInput = ::dup(STDIN_FILENO);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        writeEnd = ends[1];
    }
    ~PipeOnStandardInput() {
        if (writeEnd >= 0) ::close(writeEnd);
        ::dup2(savedInput, STDIN_FILENO);
        ::close(savedInput);
    }
    int savedInput = -1;
    int writeEnd = -1;
};

TEST(PcmPort, StandardInputFromAPipeIsReadLiveAtTheWritersPace) {
    // A receiver's 1 kHz beat at 8 kHz with a 3 kHz burst 0.6 s into every second, written in
    // 20 ms pieces as a receiver would; after 3 s the writer goes quiet without closing.
    constexpr int RATE = 8000;
    auto samples = silence(3, RATE);
    addTone(samples, RATE, 1000, 0.3);
    for (int second = 0; second < 3; ++second) addTone(samples, RATE, 3000, 0.9, second + 0.6, 0.2);
    const std::string stream = s16Bytes(samples);
    PipeOnStandardInput input;
    std::atomic<bool> quiet = false;
    std::thread writer([&] {
        const std::size_t piece = RATE / 50 * 2;
        const std::int64_t start = steadyNowNs();
        for (std::size_t at = 0, n = 0; at < stream.size(); at += piece, ++n) {
            const std::int64_t due = start + static_cast<std::int64_t>(n) * 20'000'000;
            std::this_thread::sleep_for(std::chrono::nanoseconds(due - steadyNowNs()));
            if (!writeAll(input.writeEnd, std::string_view(stream).substr(at, piece))) break;
        }
        quiet = true;
    });

    RealClock clock;
    PortSpecError error;
    std::unique_ptr<PortBackend> port = makePortBackend("COM1", "pcm:-,rate=8000", clock, error);
    ASSERT_TRUE(port) << error.message;
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    // Windows of 2500 reads of 20 us: 50 ms, 50 edges of the beat, 150 in a burst.
    std::vector<std::int64_t> windows;
    while (!quiet) windows.push_back(port->countRisingEdges(2500));
    for (int w = 0; w < 60; ++w) windows.push_back(port->countRisingEdges(2500));
    writer.join();

    int burstWindows = 0, beatWindows = 0, silentWindows = 0;
    for (std::int64_t count : windows) {
        if (count > 100) ++burstWindows;
        if (count >= 40 && count <= 60) ++beatWindows;
        if (count == 0) ++silentWindows;
    }
    // Three bursts of 0.2 s, four windows each, give or take the windows they straddle.
    EXPECT_GE(burstWindows, 9);
    EXPECT_LE(burstWindows, 15);
    EXPECT_GE(beatWindows, 20) << "the beat between the bursts";
    // The stall: the last 3 s of windows see no samples, hence no edges.
    EXPECT_GE(silentWindows, 50);
    for (std::size_t w = windows.size() - 10; w < windows.size(); ++w) EXPECT_EQ(windows[w], 0);
    // The pipe is still open and stalled: the port goes without waiting for it.
    port.reset();
}

TEST(PcmPort, AStallIsSaidOnceAndTheShutdownIsNotHeldUp) {
    PipeOnStandardInput input;
    RealClock clock;
    std::ostringstream log;
    std::string error;
    auto port = PcmPort::open("COM2", *parsePcmSpec("pcm:-,rate=8000", error), clock, error, log);
    ASSERT_TRUE(port) << error;
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    auto samples = silence(0.5, 8000);
    addTone(samples, 8000, 1000, 0.4);
    ASSERT_TRUE(writeAll(input.writeEnd, s16Bytes(samples)));
    std::int64_t edges = 0;
    // 2.5 s of windows: the half second written, then two seconds of nothing.
    for (int w = 0; w < 50; ++w) edges += port->countRisingEdges(2500);
    EXPECT_NEAR(edges, 500, 10);
    for (int w = 0; w < 20; ++w) EXPECT_EQ(port->countRisingEdges(2500), 0);
    const std::string said = log.str();
    EXPECT_NE(said.find("COM2: standard input: no samples for 2 s: the stream stalled"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
    // The stream goes on: its samples count again.
    ASSERT_TRUE(writeAll(input.writeEnd, s16Bytes(samples)));
    edges = 0;
    for (int w = 0; w < 20; ++w) edges += port->countRisingEdges(2500);
    EXPECT_NEAR(edges, 500, 10);
    port.reset();
}

// Edges of every window until `seconds` of the port's clock passed, in order.
std::vector<std::int64_t> windowsFor(PortBackend& port, Clock& clock, double seconds) {
    std::vector<std::int64_t> windows;
    const std::int64_t endUs = clock.elapsedUs() + static_cast<std::int64_t>(seconds * 1e6);
    while (clock.elapsedUs() < endUs) windows.push_back(port.countRisingEdges(2500));
    return windows;
}

std::int64_t sumOf(const std::vector<std::int64_t>& windows) {
    std::int64_t sum = 0;
    for (std::int64_t w : windows) sum += w;
    return sum;
}

// 4 s of a 1 kHz beat at 8 kHz with a 3 kHz burst 0.5 s into each second.
std::vector<float> beatWithBursts() {
    auto samples = silence(4, 8000);
    addTone(samples, 8000, 1000, 0.3);
    for (int second = 0; second < 4; ++second) addTone(samples, 8000, 3000, 0.9, second + 0.5, 0.2);
    return samples;
}

// A writer far faster than real time (cat FILE |) is held back by the pipe: the port is never
// more than about a second behind it, and it plays every sample once, in order, at their rate.
TEST(PcmPort, AFasterWriterIsHeldBackAndEverySampleIsPlayedOnce) {
    const std::string stream = s16Bytes(beatWithBursts());
    PipeOnStandardInput input;
    // A small pipe, so what the writer got rid of is nearly all in the port's second.
    ASSERT_GT(::fcntl(input.writeEnd, F_SETPIPE_SZ, 4096), 0);
    std::atomic<std::size_t> written = 0;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (std::size_t at = 0; at < stream.size(); at += 1600) {
            if (!writeAll(input.writeEnd, std::string_view(stream).substr(at, 1600))) break;
            written = std::min(stream.size(), at + 1600);
        }
        done = true;
    });

    RealClock clock;
    PortSpecError error;
    std::unique_ptr<PortBackend> port = makePortBackend("COM1", "pcm:-,rate=8000", clock, error);
    ASSERT_TRUE(port) << error.message;
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    auto windows = windowsFor(*port, clock, 1.5);
    auto& pcm = dynamic_cast<PcmPort&>(*port);
    // Beyond what was played: the port's second and the block it plays from (4096 frames),
    // what the reader holds and the small pipe (4096 bytes each) and the piece being written.
    // The writer waits for the port.
    const auto playedBytes = static_cast<std::size_t>(pcm.samplesPlayed()) * 2;
    const std::size_t aheadAtMost = 16000 + 4096 * 2 + 2 * 4096 + 2 * 1600;
    EXPECT_LE(written, playedBytes + aheadAtMost) << playedBytes << " played";
    if (playedBytes + aheadAtMost < stream.size()) {
        EXPECT_FALSE(done) << written << " bytes of " << stream.size() << " taken already";
    }
    const auto rest = windowsFor(*port, clock, 3.0);
    windows.insert(windows.end(), rest.begin(), rest.end());
    writer.join();
    ::close(input.writeEnd);
    input.writeEnd = -1;
    EXPECT_TRUE(done);

    EXPECT_EQ(pcm.samplesPlayed(), 32000);
    // The beat's 4000 edges and the bursts' 4 x 400 more: never more (no sample twice), and
    // fewer only by those between two windows (more of them on a loaded machine).
    EXPECT_LE(sumOf(windows), 4000 + 4 * 400 + 10);
    EXPECT_GE(sumOf(windows), (4000 + 4 * 400) * 9 / 10);
    int burstWindows = 0;
    for (std::int64_t count : windows) burstWindows += count > 100 ? 1 : 0;
    EXPECT_GE(burstWindows, 10);
    EXPECT_LE(burstWindows, 22);
}

// The same samples from a file, through a pipe at full speed and as a WAV recording give the
// same levels: the virtual PC's window by window, the live one within the timing of its windows.
TEST(PcmPort, AFileAPipeAndARecordingOfTheSameSamplesGiveTheSameLevels) {
    const auto samples = beatWithBursts();
    test::TestDrive drive(false);
    drive.write("beat.raw", s16Bytes(samples));
    drive.write("beat.wav", test::wavFile(samples, 8000));

    auto virtualWindows = [&](const std::string& device) {
        VirtualClock clock(toVirtualTime(AFTERNOON));
        PortSpecError error;
        auto port = makePortBackend("COM1", device, clock, error);
        EXPECT_TRUE(port) << error.message;
        if (!port) return std::vector<std::int64_t>{};
        port->writeModemControl(MODEM_CONTROL_POWER_ON);
        return windowsFor(*port, clock, 4.0);
    };
    const auto fromFile = virtualWindows("pcm:" + drive.host("beat.raw").string() + ",rate=8000");
    const auto fromWav = virtualWindows("wav:" + drive.host("beat.wav").string());
    EXPECT_EQ(fromFile, fromWav);
    ASSERT_EQ(fromFile.size(), 80u);  // 50 ms windows

    PipeOnStandardInput input;
    std::thread writer([&] { writeAll(input.writeEnd, s16Bytes(samples)); });
    RealClock clock;
    PortSpecError error;
    auto port = makePortBackend("COM1", "pcm:-,rate=8000", clock, error);
    ASSERT_TRUE(port) << error.message;
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    const auto live = windowsFor(*port, clock, 4.0);
    writer.join();
    // Live, the edges between two windows are not counted: a few, more on a loaded machine.
    EXPECT_LE(sumOf(live), sumOf(fromFile) + 10);
    EXPECT_GE(sumOf(live), sumOf(fromFile) * 9 / 10);
    int liveBursts = 0, fileBursts = 0;
    for (std::int64_t count : live) liveBursts += count > 100 ? 1 : 0;
    for (std::int64_t count : fromFile) fileBursts += count > 100 ? 1 : 0;
    EXPECT_NEAR(liveBursts, fileBursts, 5);
}

TEST(PcmPort, ThePortFactoryRefusesWhatCannotBeAStream) {
    test::TestDrive drive(false);
    VirtualClock clock(toVirtualTime(AFTERNOON));
    PortSpecError error;
    const std::pair<std::string, const char*> refused[] = {
        {"pcm:" + (drive.root() / "missing.raw").string(), "No such file"},
        {"pcm:" + drive.root().string(), "is not a file, a FIFO or a device"},
        {"pcm:-,format=wav", "not s16le"},
    };
    for (const auto& [value, reason] : refused) {
        EXPECT_FALSE(makePortBackend("COM2", value, clock, error)) << value;
        EXPECT_NE(error.message.find(reason), std::string::npos) << error.message;
    }
}

// ---- a whole station fed from a FIFO ----

struct StationRun {
    int exitCode = -1;
    std::map<std::string, std::string> files;
};

const char* const STATION_FILES[] = {
    "pelkorv7/PK7.CFG",
    "pelkorv7/datas/sta/05012004.sta",
    "pelkorv7/datas/sht/05012004.sht",
    "pelkorv7/datas/rmob/RMOB0104.txt",
};

StationRun runStation(const std::string& com1) {
    test::StationSetup setup;
    // A port but no calibrated window and no scan time: calibrate, then time the first scan.
    setup.settings = test::settingsFile("COM1", 0, 0, 0, 10, "GB");
    setup.marker = "05012004\r\n";
    setup.com1 = com1;
    test::Station station(setup);
    station.keysAt(360, test::ALT_X);
    StationRun out;
    out.exitCode = station.run();
    for (const char* file : STATION_FILES)
        if (station.drive.exists(file)) out.files[file] = station.file(file);
    return out;
}

TEST(PcmStation, AStreamFromAFifoCalibratesAndCountsItsEchoesAsTheSameRecordingDoes) {
    // A 1 kHz beat with noise; after the calibration and the first timed scan (about 170 s),
    // five echoes 25 s apart.
    constexpr int RATE = 8000;
    auto samples = silence(370, RATE);
    addTone(samples, RATE, 1000, 0.3);
    test::addNoise(samples, 0.01, 42);
    for (double at : {200.0, 225.0, 250.0, 275.0, 300.0})
        test::addEcho(samples, RATE, 2000, 0.8, at, 1.0, 0.3);
    const std::string wav = test::wavFile(samples, RATE);
    constexpr std::size_t WAV_HEADER = 44;

    FifoWriter writer(wav.substr(WAV_HEADER));
    const StationRun streamed = runStation("pcm:" + writer.path.string() + ",rate=8000");
    ASSERT_EQ(streamed.exitCode, 0);
    for (const char* file : STATION_FILES) ASSERT_TRUE(streamed.files.count(file)) << file;
    const auto settings = test::splitCrlf(streamed.files.at("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    // Calibrated: about 125 to 129 edges of the beat a window.
    EXPECT_GE(std::stoi(settings[1]), 6235);
    EXPECT_LE(std::stoi(settings[1]), 6475);
    const auto hourly = test::splitCrlf(streamed.files.at("pelkorv7/datas/sta/05012004.sta"));
    ASSERT_EQ(hourly.size(), 24u);
    EXPECT_EQ(hourly[14], "14;5");

    // The same samples as a recording give the same files byte for byte.
    test::TestDrive recordings(false);
    test::writeBytes(recordings.root() / "receiver.wav", wav);
    const StationRun recorded = runStation("wav:" + (recordings.root() / "receiver.wav").string());
    EXPECT_EQ(streamed.files, recorded.files);
}

}  // namespace
}  // namespace pk7
