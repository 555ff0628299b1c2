/*
 * Takes a program's command line through option parsing, the drive C folder and its lock, then
 * runs the program on a virtual PC played by a scenario script, or on a live PC when no script is
 * given. Both routes attach the serial ports, set the machine's outputs and observer code, open
 * the optional web pages and broker link, run the program, turn its ending into an exit code and
 * write the optional screenshot. The machine only points to the board, the broker client and the
 * window display, which belong to locals of the run, so these must outlast the program. A failed
 * set-up step is reported on the error stream and ends the run before the program starts.
 */
#include "platform/host.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/box/audio_port.h"
#include "platform/live/http_server.h"
#include "platform/live/live_pc.h"
#include "platform/live/mqtt_client.h"
#include "platform/live/sdl_window.h"
#include "platform/png.h"
#include "platform/port_factory.h"
#include "platform/rmob_config.h"
#include "platform/virtual/scenario_runner.h"
#include "platform/virtual/scenario_script.h"
#include "platform/virtual/virtual_pc.h"

namespace pk7 {

namespace fs = std::filesystem;

namespace {

// Also the code for a drive lock not obtained, a window or live PC that cannot be opened, and any
// other standard exception that ends the program.
constexpr int EXIT_FILE_FAILURE = 1;
// Covers more than the command line: an unreadable or malformed script, and ports, web pages or a
// broker link that cannot be set up, end with it too.
constexpr int EXIT_BAD_OPTIONS = 2;

// Letters A-Z are folded to lower case and / counts as \, so c:/pelkorv7/pk7.cfg equals
// c:\pelkorv7\PK7.CFG. Other bytes must match exactly, and doubled separators or .. are not
// resolved.
bool sameDosPath(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x == '/') x = '\\';
        if (y == '/') y = '\\';
        if (x != y) return false;
    }
    return true;
}

// Stops at the first port whose backend cannot be made. Ports attached before it stay attached, so
// a caller must give up the run on false, as both callers do.
bool attachPorts(SerialPorts& ports, const HostOptions& options, Clock& clock, std::ostream& errors,
                 std::string_view programName) {
    for (int i = 0; i < 4; ++i) {
        const std::string device = comDeviceOf(options, i);
        PortSpecError error;
        auto backend = makePortBackend(PORT_BASES[i].name, device, clock, error);
        if (!backend) {
            // Ports count from 0 but the options from 1: a failure at i = 0 is reported as --com1.
            errors << programName << ": --com" << (i + 1) << " " << device << ": " << error.message
                   << '\n';
            return false;
        }
        ports.attach(i, std::move(backend));
    }
    return true;
}

// The screen of the virtual PC in a window (--window): refreshed by real time, at most 60 times
// a second, whatever the virtual clock does. Closing the window switches the PC off.
class VirtualWindowDisplay final : public Display {
  public:
    // Keeps only a reference, so the window must outlive this object; runScript declares the
    // window first, which destroys it last.
    explicit VirtualWindowDisplay(SdlWindow& window) : window_(window) {}
    void openGraphics() override { window_.show(); }
    void closeGraphics() override { window_.hide(); }
    void refresh() override { window_.refreshIfDue(); }

  private:
    SdlWindow& window_;
};

// The web pages (--http): the board the program publishes to, and the server that reads it.
// The server goes first, so it never reads a board that is gone.
struct WebPages {
    // Members are destroyed in reverse order of declaration, so keeping the board above the server
    // is what stops the server first.
    std::unique_ptr<StationBoard> board;
    std::unique_ptr<HttpServer> server;
};

// The observer code of the tools' configuration: the pages and the broker's topic name the
// station by it, as the upload does.
std::string configuredCode() {
    const auto path = rmobConfigPath(processEnvironment());
    std::ifstream in(path, std::ios::binary);
    // No path, a file that does not open and a text without a code all give an empty string, so a
    // missing configuration does not stop a run.
    if (path.empty() || !in) return "";
    std::ostringstream text;
    text << in.rdbuf();
    return configuredObserverCode(text.str()).value_or("");
}

// The clock's zone, for the pages.
void fillBoardIdentity(const HostOptions& options, StationBoard& board) {
    // With a script the clock is never marked local, even when the options choose the local zone.
    board.clockIsLocal = options.clock == ClockZone::Local && !options.script;
}

// True without --http as well, leaving machine.board untouched; false means that a requested
// server did not start. On success the machine points into `pages`, which the caller keeps until
// the program has ended.
bool openWebPages(const HostOptions& options, Machine& machine, WebPages& pages,
                  const HostContext& context, std::ostream& errors) {
    const std::string_view programName = context.programName;
    if (!options.http) return true;
    pages.board = std::make_unique<StationBoard>();
    fillBoardIdentity(options, *pages.board);
    // The optional hook gets the board before the server starts, so no request can arrive ahead of
    // what it sets.
    if (context.offerPages) context.offerPages(*pages.board);
    std::string error;
    pages.server = HttpServer::start(*options.http, *pages.board, error);
    if (!pages.server) {
        errors << programName << ": --http: " << error << '\n';
        return false;
    }
    machine.board = pages.board.get();
    errors << programName << ": web pages at " << pages.server->url() << '\n' << std::flush;
    return true;
}

// The link to a broker (--mqtt). Its notices left at the end, and how many messages never
// reached the broker, are said when it closes.
struct BrokerLink {
    std::unique_ptr<MqttClient> client;
    // The destructor writes through this whenever `client` is set, so the two must be set
    // together.
    std::ostream* errors = nullptr;
    std::string programName;
    ~BrokerLink() {
        if (!client) return;
        // Closed before the notices and counts are read, so that whatever the closing adds to them
        // is reported too.
        client->close();
        for (const auto& notice : client->takeNotices())
            *errors << programName << ": " << notice << '\n';
        const MqttCounts counts = client->counts();
        if (counts.dropped > 0 || counts.unsent > 0) {
            *errors << programName << ": MQTT: " << counts.dropped
                    << " messages dropped while the broker was away, " << counts.unsent
                    << " not sent at the stop\n";
        }
    }
};

// Does nothing and succeeds without --mqtt. Each early return leaves link.client null, so the
// link's destructor stays silent after a failed set-up.
bool openBrokerLink(const HostOptions& options, Machine& machine, BrokerLink& link,
                    std::ostream& errors, std::string_view programName) {
    if (!options.mqtt) return true;
    MqttSettings settings;
    settings.host = options.mqtt->host;
    settings.port = options.mqtt->port;
    settings.user = options.mqttUser.value_or("");
    if (options.mqttPasswordFile) {
        std::string reason;
        const auto password = readSecretFile(*options.mqttPasswordFile, reason);
        // A named password file that cannot be read ends the run instead of connecting without the
        // password.
        if (!password) {
            errors << programName << ": --mqtt-password-file " << reason << '\n';
            return false;
        }
        settings.password = *password;
    }
    if (options.mqttTlsCaFile) {
        std::error_code ec;
        // The error_code form reports trouble as false instead of throwing. A folder given as the
        // CA file is refused with the same message as a missing one.
        if (!fs::is_regular_file(*options.mqttTlsCaFile, ec)) {
            errors << programName << ": --mqtt-tls-ca-file " << options.mqttTlsCaFile->string()
                   << ": no such file\n";
            return false;
        }
        settings.caFile = *options.mqttTlsCaFile;
    }
    settings.topicRoot = options.mqttTopic.value_or("");
    // The stream and the name are filled in before the client exists, because the destructor needs
    // both from then on.
    link.errors = &errors;
    link.programName = std::string(programName);
    link.client = std::make_unique<MqttClient>(std::move(settings));
    machine.messages = link.client.get();
    return true;
}

// Runs the program, turning the ways a run can end into its exit code.
int runProgram(ProgramEntry program, Machine& machine, const fs::path& driveC, std::ostream& errors,
               std::string_view programName) {
    try {
        return program(machine);
    } catch (const IoFailure& failure) {
        // Goes through failureReport, which adds advice on setting up a station where that is the
        // likely cause.
        errors << programName << ": " << failureReport(failure, driveC) << std::flush;
        return EXIT_FILE_FAILURE;
    } catch (const PowerOff& off) {
        // Switching off is not an error: nothing is printed and the code it carries becomes the
        // program's own.
        return off.exitCode;
    } catch (const std::exception& failure) {
        // Still ends through the host, so the terminal and the window are put back.
        errors << programName << ": " << failure.what() << '\n';
        return EXIT_FILE_FAILURE;
    }
}

// Called once runProgram has returned, so the picture shows the screen as the program left it,
// even after a failure. A picture that cannot be written is reported but leaves the exit code as
// it was.
void writeExitScreenshot(const HostOptions& options, const Machine& machine, std::ostream& errors,
                         std::string_view programName) {
    if (!options.screenshot) return;
    std::string error;
    if (!writePng(*options.screenshot, machine.gfx, &error))
        errors << programName << ": screenshot not written: " << error << '\n';
}

// The order of the locals matters: they are destroyed last to first, so the runner, the window,
// the broker link and the pages all go before the PC they work with.
int runScript(const HostOptions& options, const fs::path& driveC, ProgramEntry program,
              const HostContext& context, std::ostream& out, std::ostream& errors) {
    const fs::path& scriptPath = *options.script;
    std::string readError;
    const std::optional<std::string> text = readScenarioFile(scriptPath, readError);
    if (!text) {
        errors << context.programName << ": cannot read the script " << scriptPath.string() << " ("
               << readError << ")\n";
        return EXIT_BAD_OPTIONS;
    }
    ScenarioParse parsed = parseScenario(*text);
    if (!parsed.ok()) {
        errors << scriptPath.string() << ":" << parsed.errorLine << ": " << parsed.error << '\n';
        return EXIT_BAD_OPTIONS;
    }

    auto pc = std::make_unique<VirtualPc>(driveC, parsed.scenario.start);
    // Ports come before the pages, the broker and the window, so a bad --com option ends the run
    // before any of those is opened.
    if (!attachPorts(pc->ports, options, pc->clock, errors, context.programName))
        return EXIT_BAD_OPTIONS;
    pc->machine.recordEvents = options.events.value_or(true);
    pc->machine.warnings = &errors;
    pc->machine.observerCode = configuredCode();
    pc->console.echo = &out;
    pc->console.keySource = &pc->input;
    WebPages pages;
    if (!openWebPages(options, pc->machine, pages, context, errors)) return EXIT_BAD_OPTIONS;
    BrokerLink broker;
    if (!openBrokerLink(options, pc->machine, broker, errors, context.programName))
        return EXIT_BAD_OPTIONS;

    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<VirtualWindowDisplay> windowDisplay;
    // Without this option no display is set here and afterAdvance stays unhooked, so the script
    // runs with no look at real time from this function.
    if (options.showWindow.value_or(false)) {
        SdlWindow::Settings settings;
        settings.scale = options.scale.value_or(0);
        std::string error;
        window = SdlWindow::open(pc->machine.gfx, settings, error);
        if (!window) {
            errors << context.programName << ": cannot open a window (" << error << ")\n";
            return EXIT_FILE_FAILURE;
        }
        window->setPointerVisible(true);
        windowDisplay = std::make_unique<VirtualWindowDisplay>(*window);
        pc->machine.display = windowDisplay.get();
    }

    // Made absolute first because a bare name such as run.txt has an empty parent path; this way
    // its folder is the current directory.
    fs::path folder = fs::absolute(scriptPath).parent_path();
    ScenarioRunner runner(*pc, parsed.scenario, folder, errors);
    if (window) {
        SdlWindow* shown = window.get();
        auto lastCheck = std::chrono::steady_clock::now();
        unsigned calls = 0;
        // The closure owns its copies of lastCheck and calls, and `mutable` lets them carry over
        // from one call to the next.
        runner.afterAdvance = [shown, lastCheck, calls]() mutable {
            // Real time is looked at only now and then: the virtual clock advances often.
            if (++calls % 256 != 0) return;
            // Calls 1 to 255 return before this and call 256 reads the real clock. With at least
            // 16 ms between checks, the window is served at most about 62 times a second.
            auto now = std::chrono::steady_clock::now();
            if (now - lastCheck < std::chrono::milliseconds(16)) return;
            lastCheck = now;
            // Pumped before the close request is read, so that a click since the last check is
            // seen now.
            shown->pump();
            shown->keys().clear();  // the script is the keyboard
            // Unwinds out of the running program to runProgram, so closing the window still
            // reaches the exit screenshot and the normal clean-up.
            if (shown->takeCloseRequest()) throw PowerOff{3};
            shown->refreshIfDue();
        };
    }
    int code = runProgram(program, pc->machine, driveC, errors, context.programName);
    writeExitScreenshot(options, pc->machine, errors, context.programName);
    return code;
}

// Same steps as runScript, but the PC brings its own display and clock, so no window or runner is
// made here.
int runLive(const HostOptions& options, const fs::path& driveC, ProgramEntry program,
            const HostContext& context, std::ostream& errors) {
    std::unique_ptr<LivePc> pc;
    try {
        pc = std::make_unique<LivePc>(options, driveC);
    } catch (const std::runtime_error& failure) {
        // A runtime_error while the PC is being built is reported with a pointer to --headless.
        errors << context.programName << ": " << failure.what()
               << "; --headless runs the station without a window\n";
        return EXIT_FILE_FAILURE;
    }
    if (!attachPorts(*pc->machine.ports, options, *pc->machine.clock, errors, context.programName))
        return EXIT_BAD_OPTIONS;
    // --quiet silences only the progress lines; warnings below go to the same stream regardless.
    if (!options.quiet) pc->machine.progress = &errors;
    pc->machine.recordEvents = options.events.value_or(true);
    pc->machine.warnings = &errors;
    pc->machine.observerCode = configuredCode();
    WebPages pages;
    if (!openWebPages(options, pc->machine, pages, context, errors)) return EXIT_BAD_OPTIONS;
    BrokerLink broker;
    if (!openBrokerLink(options, pc->machine, broker, errors, context.programName))
        return EXIT_BAD_OPTIONS;
    int code = runProgram(program, pc->machine, driveC, errors, context.programName);
    writeExitScreenshot(options, pc->machine, errors, context.programName);
    return code;
}

}  // namespace

// The plain report always comes first. The advice follows when the drive C folder is missing, or
// when code 2 or 3 concerns one of the two settings files; the same code on another file of an
// existing drive gets no advice.
std::string failureReport(const IoFailure& failure, const fs::path& driveC) {
    std::string report = ioErrorReport(failure) + "\n";
    std::error_code ec;
    // With the error_code form a folder that cannot be examined counts as missing, and no second
    // exception is thrown while the first is being reported.
    const bool noDrive = !fs::is_directory(driveC, ec);
    const bool noSettings = (failure.code() == 2 || failure.code() == 3) &&
                            (sameDosPath(failure.dosPath(), "c:\\pelkorv7\\PK7.CFG") ||
                             sameDosPath(failure.dosPath(), "c:\\pelkorv7\\OBSERVER.CFG"));
    if (noDrive || noSettings) {
        report += "No station is set up on drive C (" + driveC.string() +
                  (noDrive ? ", a folder that does not exist" : "") +
                  "): set one up with pk7-setup FILE (a station file, no window needed) or "
                  "pk7-install (with its dialogs), or give the drive C folder of a station "
                  "with --drive-c DIR.\n";
    }
    return report;
}

int runHosted(std::span<const std::string> args, ProgramEntry program, const HostContext& context) {
    // A null stream in the context stands for the process's own, so a caller can capture the
    // output by passing streams.
    std::ostream& out = context.out ? *context.out : std::cout;
    std::ostream& errors = context.errors ? *context.errors : std::cerr;
    ParsedOptions loaded = loadHostOptions(args, context.environment);
    if (!loaded.ok()) {
        errors << context.programName << ": " << loaded.error << '\n'
               << usageLine(context.programName) << '\n';
        return EXIT_BAD_OPTIONS;
    }
    const HostOptions& options = loaded.options;
    // Help, version and the audio list are answered before drive C is looked up or locked, so they
    // work with no station set up and while another program holds the drive.
    if (options.help) {
        out << helpText(context.programName);
        return 0;
    }
    if (options.version) {
        out << versionText(context.programName) << '\n';
        return 0;
    }
    if (options.listAudio) {
        out << listAudioCaptureDevices();
        return 0;
    }
    fs::path driveC = driveCOf(options, context.environment);
    if (driveC.empty()) {
        errors << context.programName
               << ": no home folder to keep drive C in; give --drive-c DIR\n";
        return EXIT_BAD_OPTIONS;
    }
    // Held until the program has ended; programs it starts inherit nothing of it.
    DriveLock::Outcome lockOutcome = DriveLock::Outcome::Failed;
    std::string lockMessage;
    const DriveLock lock = DriveLock::take(DriveC(driveC), lockOutcome, lockMessage);
    // Only these two outcomes end the run; any other lets the program start. The outcome begins as
    // Failed, so it must be set to something else for the run to go on.
    if (lockOutcome == DriveLock::Outcome::InUse || lockOutcome == DriveLock::Outcome::Failed) {
        errors << context.programName << ": " << lockMessage << '\n';
        return EXIT_FILE_FAILURE;
    }
    // The return value is computed before `lock` is destroyed, so the lock covers the whole run,
    // including the exit screenshot and the closing of the broker link.
    if (options.script) return runScript(options, driveC, program, context, out, errors);
    return runLive(options, driveC, program, context, errors);
}

// Drops argv[0], so the first element is the first real argument. The other overload only views
// these strings, which stay alive here until the program has ended.
int runHosted(int argc, char** argv, ProgramEntry program, PageOffer offerPages) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    HostContext context;
    context.offerPages = offerPages;
    return runHosted(args, program, context);
}

}  // namespace pk7
