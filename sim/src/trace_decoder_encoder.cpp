// The encoder module's registers in words.
#include "module.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim::decode {

namespace {

constexpr uint32_t AXIS_COUNT = 3;
constexpr uint32_t AXIS_REGISTERS = 5; // axis n: 5n+1 to 5n+5
constexpr uint32_t REG_FIRMWARE = 16;

std::string ModeName(uint32_t mode) {
    static constexpr const char *NAMES[] = {"Stop", "CW/CCW", "Pulse/Dir", "A/B Phase"};
    return NAMES[mode & 3u];
}

// Bits 0 to 2 of the control byte, and on a read the three line states.
std::string Control(bool write, uint32_t value) {
    const uint8_t byte = Low8(value);
    std::string text = "mode " + ModeName(byte >> 1) + ", XOR " + std::to_string(byte & 1u);
    if (!write) {
        text += ", first " + std::to_string((byte >> 3) & 1u) + ", second " +
                std::to_string((byte >> 4) & 1u) + ", index " + std::to_string((byte >> 5) & 1u);
    }
    if ((byte & (write ? 0xF8u : 0xC0u)) != 0 || value > 0xFFu) {
        text += " (" + Byte(value) + ")";
    }
    return text;
}

} // namespace

std::string EncoderRegister(uint32_t reg, bool write, uint32_t value) {
    const std::string name = "r" + std::to_string(reg) + " ";
    if (reg == 0) {
        return name + "id: " + Byte(value);
    }
    if (reg == REG_FIRMWARE) {
        return name + "firmware: " + Byte(value);
    }
    if (reg > AXIS_COUNT * AXIS_REGISTERS) {
        return Unnamed(reg, value);
    }
    const uint32_t axis = (reg - 1) / AXIS_REGISTERS;
    const uint32_t part = (reg - 1) % AXIS_REGISTERS;
    std::string text = name + "axis " + std::to_string(axis) + " ";
    if (part == 0) {
        return text + (write ? "control: " : "status: ") + Control(write, value);
    }
    if (part == 1 && write) {
        return text + "latch";
    }
    const uint32_t firstBit = (part - 1) * 8;
    return text + "count bits " + std::to_string(firstBit) + "-" + std::to_string(firstBit + 7) +
           ": " + Byte(value);
}

} // namespace ulvex::sim::decode
