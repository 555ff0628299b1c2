/*
 * Supplies the empty-port backend and the table of four ports, where every slot holds a backend
 * from construction on, so at() can dereference it without a null check.
 */
#include "platform/ports.h"

namespace pk7 {

std::int64_t NoPort::countRisingEdges(std::int64_t reads) {
    // For example, 5000 reads at 20,000 ns each wait 100,000 us.
    if (reads > 0 && clock_ && !clock_->isVirtual())
        clock_->waitUntilUs(clock_->elapsedUs() + reads * DEFAULT_READ_NS / 1000);
    return 0;
}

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
