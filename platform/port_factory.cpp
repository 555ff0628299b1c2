#include "platform/port_factory.h"

namespace pk7 {

std::unique_ptr<PortBackend> makePortBackend(std::string_view portName, std::string_view device, Clock& clock,
                                             PortSpecError& error) {
    // TODO(#3)
    (void)portName;
    (void)device;
    (void)clock;
    error.message.clear();
    return std::make_unique<NoPort>();
}

}  // namespace pk7
