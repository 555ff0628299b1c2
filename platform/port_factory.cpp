/*
 * Turns the text a user gives for a serial port into the backend behind that port, driven by one
 * table of port kinds. Selection asks the rows in order whether they recognise the value, and the
 * chosen row's maker parses it and builds the device or gives a reason for refusing. The error
 * listing and the help text walk the same table, so a new row reaches selection and both texts at
 * once.
 */
#include "platform/port_factory.h"

#include "platform/box/audio_port.h"
#include "platform/box/pcm_port.h"
#include "platform/box/sim_box.h"
#include "platform/box/wav_port.h"
#include "platform/live/tty_port.h"

namespace pk7 {

namespace {

constexpr std::string_view TTY_KEYS[] = {"read="};

std::unique_ptr<PortBackend> makeTtyPort(const PortPlace& place, std::string_view device,
                                         std::string& error) {
    // Opened at first use, so ports the program never touches keep their lines as they are.
    std::optional<TtySettings> settings = parseTtyDevice(device, error);
    if (!settings) return nullptr;
    return std::make_unique<TtyPort>(std::string(place.portName), settings->path, place.clock,
                                     LinuxTtyCalls{}, std::cerr, settings->readUs);
}

const PortKind TTY_PORT_KIND = {
    .syntax = "PATH[,read=US]",
    .help = "a serial device (/dev/ttyS0, /dev/ttyUSB0): the box on its modem lines",
    .keys = TTY_KEYS,
    .names = nullptr,
    .make = &makeTtyPort,
};

// The backend keeps a pointer to the clock, so the clock must outlive it.
const PortKind NO_PORT_KIND = {
    .syntax = "none",
    .help = "nothing connected: the port reads as no signal",
    .keys = {},
    .names = [](std::string_view device) { return device == "none"; },
    .make = [](const PortPlace& place, std::string_view, std::string&)
        -> std::unique_ptr<PortBackend> { return std::make_unique<NoPort>(place.clock); },
};

// A kind a row, in the order the documents list them.
constexpr const PortKind* KINDS[] = {
    &TTY_PORT_KIND,    // a serial device
    &SIM_PORT_KIND,    // box/sim_box.cpp
    &AUDIO_PORT_KIND,  // box/audio_port.cpp
    &WAV_PORT_KIND,    // box/wav_port.cpp
    &PCM_PORT_KIND,    // box/pcm_port.cpp
    &NO_PORT_KIND,     // nothing connected
};

}  // namespace

std::span<const PortKind* const> portKinds() {
    return KINDS;
}

// A row without a `names` function is only remembered, and the search goes on; that lets the
// device path kind stand first without hiding the rows after it. The final dereference needs such
// a row in the table.
const PortKind& portKindOf(std::string_view device) {
    const PortKind* anyValue = nullptr;
    for (const PortKind* kind : KINDS) {
        if (!kind->names) {
            anyValue = kind;
        } else if (kind->names(device)) {
            return *kind;
        }
    }
    return *anyValue;
}

std::unique_ptr<PortBackend> makePortBackend(std::string_view portName, std::string_view device,
                                             Clock& clock, PortSpecError& error) {
    // Drops any text left from an earlier call, so a reused `error` does not make a valid value
    // look refused.
    error.message.clear();
    if (device.empty()) {
        error.message = "no device given (";
        for (const PortKind* kind : KINDS) {
            // Nothing goes before the first row, " or " before the last and ", " before the
            // others.
            if (kind != KINDS[0]) error.message += kind == std::end(KINDS)[-1] ? " or " : ", ";
            error.message += kind->syntax;
        }
        error.message += ")";
        return nullptr;
    }
    // The PortPlace lives only for this call, so a maker must copy out what its device keeps.
    return portKindOf(device).make(PortPlace{portName, clock}, device, error.message);
}

std::string portKindsHelp() {
    std::string text;
    for (const PortKind* kind : KINDS) {
        std::string left = "  " + std::string(kind->syntax);
        // The indent counts towards the 24 columns: "  PATH[,read=US]" is 16 characters and gets 8
        // blanks. At 24 or more no gap would remain, so the help moves to the next line.
        if (left.size() < 24) {
            left.resize(24, ' ');
        } else {
            left += "\n" + std::string(24, ' ');
        }
        text += left + std::string(kind->help);
        // A key already written in the syntax is left out: "read=" appears in "PATH[,read=US]", so
        // that row gets no key list.
        const std::string hidden = portKeyNames(kind->keys, kind->syntax);
        if (!hidden.empty()) text += "; keys " + hidden;
        text += "\n";
    }
    return text;
}

}  // namespace pk7
