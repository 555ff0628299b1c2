#include "platform/ports.h"

namespace pk7 {

SerialPorts::SerialPorts() {
    for (auto& port : ports_) port = std::make_unique<NoPort>();
}

void SerialPorts::attach(int index, std::unique_ptr<PortBackend> backend) {
    if (index >= 0 && index < 4 && backend) ports_[index] = std::move(backend);
}

PortBackend& SerialPorts::at(std::uint16_t base) {
    int index = portIndexOf(base);
    if (index < 0) return nothing_;
    return *ports_[index];
}

}  // namespace pk7
