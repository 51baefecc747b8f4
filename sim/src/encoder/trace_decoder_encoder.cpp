// The encoder module's registers in words.
#include "module.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim::decode {

namespace {

constexpr uint32_t AXIS_COUNT = 3;
constexpr uint32_t AXIS_REGISTERS = 5; // axis n: 5n+1 to 5n+5
constexpr uint32_t REG_FIRMWARE = 16;

std::string_view ModeName(uint32_t mode) {
    static constexpr std::string_view NAMES[] = {"Stop", "CW/CCW", "Pulse/Dir", "A/B Phase"};
    return NAMES[mode & 3u];
}

std::string Bit(uint8_t byte, uint32_t bit) {
    return Number((static_cast<uint32_t>(byte) >> bit) & 1u);
}

// Bits 0 to 2 of the control byte, and on a read the three line states.
std::string Control(bool write, uint32_t value) {
    const uint8_t byte = Low8(value);
    std::string text =
        Cat({"mode ", ModeName(static_cast<uint32_t>(byte) >> 1), ", XOR ", Bit(byte, 0)});
    if (!write) {
        text.append(
            Cat({", first ", Bit(byte, 3), ", second ", Bit(byte, 4), ", index ", Bit(byte, 5)}));
    }
    if ((byte & (write ? 0xF8u : 0xC0u)) != 0 || value > 0xFFu) {
        text.append(Cat({" (", Byte(value), ")"}));
    }
    return text;
}

} // namespace

std::string EncoderRegister(uint32_t reg, bool write, uint32_t value) {
    if (reg == 0) {
        return Named(reg, Cat({"id: ", Byte(value)}));
    }
    if (reg == REG_FIRMWARE) {
        return Named(reg, Cat({"firmware: ", Byte(value)}));
    }
    if (reg > AXIS_COUNT * AXIS_REGISTERS) {
        return Unnamed(reg, value);
    }
    const uint32_t part = (reg - 1) % AXIS_REGISTERS;
    const std::string axis = Cat({"axis ", Number((reg - 1) / AXIS_REGISTERS), " "});
    if (part == 0) {
        return Named(reg, Cat({axis, write ? "control: " : "status: ", Control(write, value)}));
    }
    if (part == 1 && write) {
        return Named(reg, Cat({axis, "latch"}));
    }
    const uint32_t firstBit = (part - 1) * 8;
    return Named(reg, Cat({axis, "count bits ", Number(firstBit), "-", Number(firstBit + 7), ": ",
                           Byte(value)}));
}

} // namespace ulvex::sim::decode
