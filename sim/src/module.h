// A module model: what a simulated module does with reads and writes of its
// registers. One subclass per kind of module.
#pragma once

#include <cstdint>

namespace ulvex::sim {

class Module {
  public:
    virtual ~Module() = default;

    virtual int32_t Kind() const = 0;
    // reg is the index inside the slot's window; the result is 8 bits.
    virtual uint8_t Read(uint32_t reg) = 0;
    // value is what the caller passed; a register keeps its low 8 bits.
    virtual void Write(uint32_t reg, uint32_t value) = 0;
    virtual void SetFirmwareVersion(uint8_t version) = 0;
};

inline constexpr uint8_t Low8(uint32_t value) {
    return static_cast<uint8_t>(value & 0xFFu);
}

} // namespace ulvex::sim
