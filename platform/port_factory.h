// Builds the backend of one serial port from its host option value: a device path, "sim[:...]",
// "audio[:...]", "wav:FILE[,...]", "pcm:FILE|-[,...]" or "none".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ports.h"
#include "platform/services.h"

namespace pk7 {

struct PortSpecError {
    std::string message;  // empty when the value is valid
};

// `portName` is "COM1".."COM4" (for messages). A device is opened when the program first uses
// the port; one that cannot be opened behaves as nothing connected, says why once on standard
// error and is tried again about once a second. A malformed `sim` option list or an empty
// value gives nullptr and the reason in `error` (without the port name).
std::unique_ptr<PortBackend> makePortBackend(std::string_view portName, std::string_view device,
                                             Clock& clock, PortSpecError& error);

}  // namespace pk7
