// The serial ports COM1-COM4 as the programs see them: two UART registers per port, the modem
// status register (read) and the modem control register (written).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/services.h"

namespace pk7 {

struct PortName {
    std::string_view name;
    std::uint16_t base;
};

// "COM1" -> 0x3F8, "COM2" -> 0x2F8, "COM3" -> 0x3E8, "COM4" -> 0x2E8.
inline constexpr std::array<PortName, 4> PORT_BASES = {{
    {"COM1", 0x3F8},
    {"COM2", 0x2F8},
    {"COM3", 0x3E8},
    {"COM4", 0x2E8},
}};

// The base address of a valid port name (exactly "COM1".."COM4"), or nothing.
constexpr std::optional<std::uint16_t> portBaseOf(std::string_view name) {
    for (const auto& port : PORT_BASES)
        if (port.name == name) return port.base;
    return std::nullopt;
}

// Index 0..3 of a port base address, or -1.
constexpr int portIndexOf(std::uint16_t base) {
    for (int i = 0; i < 4; ++i)
        if (PORT_BASES[i].base == base) return i;
    return -1;
}

// The modem status register value that marks one rising CTS edge: delta-CTS and CTS set,
// every other modem input and change bit clear.
inline constexpr std::uint8_t RISING_EDGE_STATUS = 0x11;

// Modem status register bits: changes since the previous read (cleared by the read), then levels.
inline constexpr std::uint8_t MSR_DELTA_CTS = 0x01;
inline constexpr std::uint8_t MSR_DELTA_DSR = 0x02;
inline constexpr std::uint8_t MSR_TRAILING_RI = 0x04;  // RI went from high to low
inline constexpr std::uint8_t MSR_DELTA_DCD = 0x08;
inline constexpr std::uint8_t MSR_CTS = 0x10;
inline constexpr std::uint8_t MSR_DSR = 0x20;
inline constexpr std::uint8_t MSR_RI = 0x40;
inline constexpr std::uint8_t MSR_DCD = 0x80;
inline constexpr std::uint8_t MSR_LEVELS = 0xF0;

// Modem control register bits. The interface box is powered when both are set.
inline constexpr std::uint8_t MCR_DTR = 0x01;
inline constexpr std::uint8_t MCR_RTS = 0x02;
inline constexpr std::uint8_t MODEM_CONTROL_POWER_ON = MCR_DTR | MCR_RTS;
inline constexpr std::uint8_t MODEM_CONTROL_POWER_OFF = 0;

// What stands behind one port. Bits 4-7 of the status are the CTS, DSR, RI, DCD levels, bits
// 0-3 their changes since the previous read, cleared by the read.
class PortBackend {
  public:
    virtual ~PortBackend() = default;
    virtual std::uint8_t readModemStatus() = 0;
    virtual void writeModemControl(std::uint8_t value) = 0;
    // One sampling window: `reads` status reads, returning how many were exactly 0x11. Each
    // backend runs the loop over its own non-virtual read (countExactEdges), so the hot loop
    // has no dispatch in it.
    virtual std::int64_t countRisingEdges(std::int64_t reads) = 0;
};

// The counting loop of a sampling window over a concrete reader with a non-virtual read().
template <class Reader>
inline std::int64_t countExactEdges(Reader& reader, std::int64_t reads) {
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < reads; ++i) {
        if (reader.read() == RISING_EDGE_STATUS) ++count;
    }
    return count;
}

// The time one status read stands for unless a port's `read` option says otherwise.
inline constexpr std::int64_t DEFAULT_READ_NS = 20'000;

// Nothing connected: CTS low, no changes.
class NoPort final : public PortBackend {
  public:
    NoPort() = default;
    // On the live host a window then lasts its reads' time, so an acquisition on an empty port
    // keeps its pace instead of spinning; on the virtual PC it takes no time, as it always did.
    explicit NoPort(Clock& clock) : clock_(&clock) {}
    std::uint8_t readModemStatus() override { return 0; }
    void writeModemControl(std::uint8_t) override {}
    std::int64_t countRisingEdges(std::int64_t reads) override;

  private:
    Clock* clock_ = nullptr;
};

// The four ports of the PC, each with the backend the host options gave it.
class SerialPorts {
  public:
    SerialPorts();
    void attach(int index, std::unique_ptr<PortBackend> backend);
    // The backend at a base address; a base that is not a port reads as nothing connected.
    PortBackend& at(std::uint16_t base);

  private:
    std::array<std::unique_ptr<PortBackend>, 4> ports_;
    NoPort nothing_;
};

}  // namespace pk7
