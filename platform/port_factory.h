// Builds the backend of one serial port from its host option value: a device path, "sim[:...]"
// or "none".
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

// `portName` is "COM1".."COM4" (for messages). A device that cannot be opened gives a backend
// that behaves as nothing connected and says why once on standard error. A malformed `sim`
// option list gives nullptr and the reason in `error`.
std::unique_ptr<PortBackend> makePortBackend(std::string_view portName, std::string_view device,
                                             Clock& clock, PortSpecError& error);

}  // namespace pk7
