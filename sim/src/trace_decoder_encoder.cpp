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
    // The mask keeps the index within the four names, since the caller's shift leaves higher bits
    // in place.
    return NAMES[mode & 3u];
}

uint32_t Bit(uint8_t byte, uint32_t bit) {
    return (static_cast<uint32_t>(byte) >> bit) & 1u;
}

// Bits 0 to 2 of the control byte, and on a read the three line states.
void Control(Text &text, bool write, uint32_t value) {
    // Byte 0x05 has mode bits 2 and bit 0 set, giving "mode Pulse/Dir, XOR 1".
    const uint8_t byte = Low8(value);
    text.Put("mode ")
        .Put(ModeName(static_cast<uint32_t>(byte) >> 1))
        .Put(", XOR ")
        .Number(Bit(byte, 0));
    if (!write) {
        text.Put(", first ").Number(Bit(byte, 3)).Put(", second ").Number(Bit(byte, 4));
        text.Put(", index ").Number(Bit(byte, 5));
    }
    // The raw value is added when it holds something the words leave out: bits 3 to 7 on a write,
    // bits 6 and 7 on a read, or anything above the byte.
    if ((byte & (write ? 0xF8u : 0xC0u)) != 0 || value > 0xFFu) {
        text.Put(" (").Byte(value).Put(')');
    }
}

} // namespace

void EncoderRegister(Text &text, uint32_t reg, bool write, uint32_t value) {
    if (reg == 0) {
        text.Register(reg).Put("id: ").Byte(value);
        return;
    }
    if (reg == REG_FIRMWARE) {
        text.Register(reg).Put("firmware: ").Byte(value);
        return;
    }
    if (reg > AXIS_COUNT * AXIS_REGISTERS) {
        text.Unnamed(reg, value);
        return;
    }
    // Registers 1 to 15 remain here. Register 6 gives axis 1, part 0; register 10 gives axis 1,
    // part 4.
    const uint32_t part = (reg - 1) % AXIS_REGISTERS;
    text.Register(reg).Put("axis ").Number((reg - 1) / AXIS_REGISTERS).Put(' ');
    if (part == 0) {
        Control(text.Put(write ? "control: " : "status: "), write, value);
        return;
    }
    // Only a write latches; a read of the same register falls through to count bits 0-7.
    if (part == 1 && write) {
        text.Put("latch");
        return;
    }
    // Parts 1 to 4 are the count's bytes, lowest first: part 4 is bits 24-31.
    const uint32_t firstBit = (part - 1) * 8;
    text.Put("count bits ").Number(firstBit).Put('-').Number(firstBit + 7).Put(": ").Byte(value);
}

} // namespace ulvex::sim::decode
