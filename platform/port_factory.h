// Builds the backend of one serial port from its host option value, by the table of port kinds:
// a device path, "sim[:...]", "audio[:...]", "wav:FILE[,...]", "pcm:FILE|-[,...]" or "none".
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/port_kind.h"
#include "platform/ports.h"
#include "platform/services.h"

namespace pk7 {

struct PortSpecError {
    std::string message;  // empty when the value is valid
};

// Every kind of port device, in the order the documents list them.
std::span<const PortKind* const> portKinds();
// The kind a value is of (the device path's for any value no other kind names).
const PortKind& portKindOf(std::string_view device);

// `portName` is "COM1".."COM4" (for messages). A device is opened when the program first uses
// the port; one that cannot be opened behaves as nothing connected, says why once on standard
// error and is tried again about once a second. A malformed option list or an empty value
// gives nullptr and the reason in `error` (without the port name).
std::unique_ptr<PortBackend> makePortBackend(std::string_view portName, std::string_view device,
                                             Clock& clock, PortSpecError& error);

// The device list of --help, a kind a line: its value, its help and, where the value does not
// show them, its keys.
std::string portKindsHelp();

}  // namespace pk7
