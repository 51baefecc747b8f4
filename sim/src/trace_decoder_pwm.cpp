// The PWM module's registers in words.
#include <bit>

#include "module.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim::decode {

namespace {

constexpr uint32_t CHANNEL_COUNT = 8;

bool BitSet(uint8_t mask, uint32_t bit) {
    return ((static_cast<uint32_t>(mask) >> bit) & 1u) != 0;
}

// The numbers of the bits of mask that are set (or clear), "a, b", or "none".
std::string BitList(uint8_t mask, bool set, std::string_view prefix) {
    std::string list;
    for (uint32_t bit = 0; bit < CHANNEL_COUNT; ++bit) {
        if (BitSet(mask, bit) == set) {
            list.append(list.empty() ? "" : ", ").append(prefix).append(Number(bit));
        }
    }
    return list.empty() ? "none" : list;
}

// "channels 0, 2 (0x05)", "none (0x00)".
std::string Channels(uint32_t value) {
    const uint8_t mask = Low8(value);
    return Cat({mask != 0 ? "channels " : "", BitList(mask, true, ""), " (", Byte(value), ")"});
}

// "channel 5 (0x20)", or "no single channel (0x03)".
std::string Selection(uint32_t value) {
    const uint8_t mask = Low8(value);
    if (!std::has_single_bit(mask)) {
        return Cat({"no single channel (", Byte(value), ")"});
    }
    return Cat({"channel ", Number(static_cast<uint32_t>(std::countr_zero(mask))), " (",
                Byte(value), ")"});
}

// Register 1 reads the inputs inverted: input n is on while bit n reads 0.
std::string Inputs(uint32_t value) {
    return Cat({Byte(value), " (on: ", BitList(Low8(value), false, "DI"), ")"});
}

std::string Config(uint32_t value) {
    const uint8_t byte = Low8(value);
    std::string text =
        Cat({"prescaler ", Number(byte & 0x07u), ", enable ", Number(BitSet(byte, 3) ? 1 : 0),
             ", mode ", BitSet(byte, 4) ? "burst" : "continuous"});
    if ((byte & 0xE0u) != 0) {
        text.append(", bits 5-7 ").append(Hex(byte & 0xE0u));
    }
    if (value > 0xFFu) {
        text.append(" (passed ").append(Hex(value)).append(")");
    }
    return text;
}

// Registers 8 to 13: three counts, each a pair, bits 0-7 first.
std::string CountByte(uint32_t reg, uint32_t value) {
    static constexpr const char *COUNTS[] = {"high count", "low count", "burst count"};
    const uint32_t offset = reg - 8;
    return Cat(
        {COUNTS[offset / 2], (offset % 2) == 0 ? " bits 0-7: " : " bits 8-15: ", Byte(value)});
}

} // namespace

namespace {

// A pair written as 0, in the words of the module's reading of it.
std::string ZeroPairNote(int32_t notes) {
    if ((notes & TRACE_NOTE_ZERO_PAIR) == 0) {
        return {};
    }
    return (notes & TRACE_NOTE_ZERO_FULL) != 0 ? "; pair 0: 65,536 counts"
                                               : "; pair 0: 0 us, the phase left out";
}

} // namespace

std::string PwmRegister(uint32_t reg, bool write, uint32_t value, int32_t notes) {
    switch (reg) {
    case 0:
        return Named(reg, write ? "init" : Cat({"id: ", Byte(value)}));
    case 1:
        return Named(reg, Cat({"inputs: ", Inputs(value)}));
    case 2:
        return Named(reg, Cat({"sync group: ", Channels(value)}));
    case 3:
        return Named(reg, Cat({"trigger mode 1: ", Channels(value)}));
    case 4:
        return Named(reg, Cat({"trigger mode 2: ", Channels(value)}));
    case 5:
        return Named(reg, write ? "sync stop" : Cat({"select read-back: ", Selection(value)}));
    case 6:
        return Named(reg, write ? "sync start" : Cat({"firmware: ", Byte(value)}));
    case 7:
        return Named(reg, Cat({"select: ", Selection(value)}));
    case 9:
    case 11:
        return Named(reg, Cat({CountByte(reg, value), ZeroPairNote(notes)}));
    case 8:
    case 10:
    case 12:
    case 13:
        return Named(reg, CountByte(reg, value));
    case 14:
        return Named(reg, Cat({"config: ", Config(value)}));
    case 15:
        return Named(reg, write ? "start" : Cat({"start: ", Byte(value)}));
    default:
        return Unnamed(reg, value);
    }
}

} // namespace ulvex::sim::decode
