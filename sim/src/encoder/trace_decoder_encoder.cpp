// The encoder module's registers in words.
#include "encoder_register_map.h"
#include "module.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim::decode {

namespace {

using namespace encoder_map;

std::string_view ModeName(uint32_t mode) {
    return MODE_NAMES[mode & MODE_BITS];
}

std::string Bit(uint8_t byte, uint32_t bit) {
    return Number((static_cast<uint32_t>(byte) >> bit) & 1u);
}

// Bits 0 to 2 of the control byte, and on a read the three line states.
std::string Control(bool write, uint32_t value) {
    const uint8_t byte = Low8(value);
    std::string text =
        Cat({"mode ", ModeName(static_cast<uint32_t>(byte) >> MODE_SHIFT), ", XOR ", Bit(byte, 0)});
    if (!write) {
        text.append(Cat({", first ", Bit(byte, LINES_SHIFT), ", second ",
                         Bit(byte, LINES_SHIFT + 1), ", index ", Bit(byte, LINES_SHIFT + 2)}));
    }
    // Bits a write does not keep, or a read does not give.
    const uint32_t writeUnused = 0xFFu & ~static_cast<uint32_t>(CONFIG_BITS);
    const uint32_t unused = write ? writeUnused : static_cast<uint32_t>(UNUSED_READ_BITS);
    if ((byte & unused) != 0 || value > 0xFFu) {
        text.append(Cat({" (", Byte(value), ")"}));
    }
    return text;
}

} // namespace

std::string EncoderRegister(uint32_t reg, bool write, uint32_t value) {
    if (reg == REG_ID) {
        return Named(reg, Cat({"id: ", Byte(value)}));
    }
    if (reg == REG_FIRMWARE) {
        return Named(reg, Cat({"firmware: ", Byte(value)}));
    }
    if (reg >= FIRST_AXIS_REGISTER + AXIS_COUNT * REGISTERS_PER_AXIS) {
        return Unnamed(reg, value);
    }
    const uint32_t part = (reg - FIRST_AXIS_REGISTER) % REGISTERS_PER_AXIS;
    const std::string axis =
        Cat({"axis ", Number((reg - FIRST_AXIS_REGISTER) / REGISTERS_PER_AXIS), " "});
    if (part == CONTROL_OFFSET) {
        return Named(reg, Cat({axis, write ? "control: " : "status: ", Control(write, value)}));
    }
    if (part == COUNTER_OFFSET && write) {
        return Named(reg, Cat({axis, "latch"}));
    }
    const uint32_t firstBit = (part - COUNTER_OFFSET) * 8;
    return Named(reg, Cat({axis, "count bits ", Number(firstBit), "-", Number(firstBit + 7), ": ",
                           Byte(value)}));
}

} // namespace ulvex::sim::decode
