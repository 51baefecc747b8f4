// The encoder module's registers in words.
#include "encoder_register_map.h"
#include "module.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim::decode {

namespace {

using namespace encoder_map;

// Control passes the byte shifted down by one, so on a read the line states still sit above the
// mode; the mask drops them and keeps the index within the four names. 0x2D becomes 0x16, then 2,
// "Pulse/Dir".
std::string_view ModeName(uint32_t mode) {
    return MODE_NAMES[mode & MODE_BITS];
}

uint32_t Bit(uint8_t byte, uint32_t bit) {
    return (static_cast<uint32_t>(byte) >> bit) & 1u;
}

// Bits 0 to 2 of the control byte, and on a read the three line states.
void Control(Text &text, bool write, uint32_t value) {
    const uint8_t byte = Low8(value);
    text.Put("mode ")
        .Put(ModeName(static_cast<uint32_t>(byte) >> MODE_SHIFT))
        .Put(", XOR ")
        .Number(Bit(byte, 0));
    if (!write) {
        text.Put(", first ").Number(Bit(byte, LINES_SHIFT));
        text.Put(", second ").Number(Bit(byte, LINES_SHIFT + 1));
        text.Put(", index ").Number(Bit(byte, LINES_SHIFT + 2));
    }
    // Bits a write does not keep, or a read does not give.
    const uint32_t writeUnused = 0xFFu & ~static_cast<uint32_t>(CONFIG_BITS);
    // The raw value is added only when the words above leave something out. 0x0F written has bit 3
    // set, which a write does not keep, so it is shown; 0x0F read is fully described. Bits above
    // the eighth are lost in byte, hence the separate test of value.
    const uint32_t unused = write ? writeUnused : static_cast<uint32_t>(UNUSED_READ_BITS);
    if ((byte & unused) != 0 || value > 0xFFu) {
        text.Put(" (").Byte(value).Put(')');
    }
}

} // namespace

void EncoderRegister(Text &text, uint32_t reg, bool write, uint32_t value) {
    if (reg == REG_ID) {
        text.Register(reg).Put("id: ").Byte(value);
        return;
    }
    if (reg == REG_FIRMWARE) {
        text.Register(reg).Put("firmware: ").Byte(value);
        return;
    }
    // The axes end at register 15 (1 + 3 * 5 = 16). Register 0 has returned above, so the
    // subtraction below cannot wrap.
    if (reg >= FIRST_AXIS_REGISTER + AXIS_COUNT * REGISTERS_PER_AXIS) {
        text.Unnamed(reg, value);
        return;
    }
    // Register 8 gives part 7 % 5 = 2 and axis 7 / 5 = 1: the second counter byte of axis 1, bits
    // 8-15.
    const uint32_t part = (reg - FIRST_AXIS_REGISTER) % REGISTERS_PER_AXIS;
    text.Register(reg)
        .Put("axis ")
        .Number((reg - FIRST_AXIS_REGISTER) / REGISTERS_PER_AXIS)
        .Put(' ');
    if (part == CONTROL_OFFSET) {
        Control(text.Put(write ? "control: " : "status: "), write, value);
        return;
    }
    // A latching write ignores its value, so none is printed. Writes to the other counter bytes
    // fall through and show theirs.
    if (part == COUNTER_OFFSET && write) {
        text.Put("latch");
        return;
    }
    const uint32_t firstBit = (part - COUNTER_OFFSET) * 8;
    text.Put("count bits ").Number(firstBit).Put('-').Number(firstBit + 7).Put(": ").Byte(value);
}

} // namespace ulvex::sim::decode
