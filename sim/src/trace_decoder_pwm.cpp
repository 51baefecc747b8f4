// The PWM module's registers in words.
#include "module.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim::decode {

namespace {

// One channel for each bit of the low byte, so bit numbers run from 0 to 7.
constexpr uint32_t CHANNEL_COUNT = 8;

bool BitSet(uint8_t mask, uint32_t bit) {
    return ((static_cast<uint32_t>(mask) >> bit) & 1u) != 0;
}

// The numbers of the bits of mask that are set (or clear), "a, b", or "none".
void BitList(Text &text, uint8_t mask, bool set, std::string_view prefix) {
    // Stays false until a bit matches, which keeps the separator off the first entry and lets
    // "none" stand for an empty list.
    bool any = false;
    for (uint32_t bit = 0; bit < CHANNEL_COUNT; ++bit) {
        // Mask 0x05 lists 0, 2 when set is true, and 1, 3, 4, 5, 6, 7 when it is false.
        if (BitSet(mask, bit) == set) {
            text.Put(any ? ", " : "").Put(prefix).Number(bit);
            any = true;
        }
    }
    if (!any) {
        text.Put("none");
    }
}

// "channels 0, 2 (0x05)", "none (0x00)".
void Channels(Text &text, uint32_t value) {
    const uint8_t mask = Low8(value);
    // For an empty mask BitList supplies "none", so the word before it is dropped.
    text.Put(mask != 0 ? "channels " : "");
    BitList(text, mask, true, "");
    text.Put(" (").Byte(value).Put(')');
}

// "channel 5 (0x20)", or "no single channel (0x03)".
void Selection(Text &text, uint32_t value) {
    const unsigned mask = Low8(value);
    // Clearing the lowest set bit leaves 0 only if at most one was set: 0x20 & 0x1F is 0, but 0x03
    // & 0x02 is 0x02. Zero needs its own test, as it would pass the second one.
    if (mask == 0 || (mask & (mask - 1)) != 0) {
        text.Put("no single channel (").Byte(value).Put(')');
        return;
    }
    uint32_t channel = 0;
    // Ends because exactly one bit is set: 0x20 shifted by 5 is 1, so channel 5. A mask of 0 would
    // loop forever.
    while ((mask >> channel) != 1) {
        ++channel;
    }
    text.Put("channel ").Number(channel).Put(" (").Byte(value).Put(')');
}

// Register 1 reads the inputs inverted: input n is on while bit n reads 0.
void Inputs(Text &text, uint32_t value) {
    text.Byte(value).Put(" (on: ");
    // Lists the clear bits, so 0xF0 gives DI0 to DI3 and 0xFF gives "none".
    BitList(text, Low8(value), false, "DI");
    text.Put(')');
}

// Bits 0-2 are the prescaler, bit 3 the enable and bit 4 the mode: 0x1C reads as prescaler 4,
// enable 1, burst.
void Config(Text &text, uint32_t value) {
    const uint8_t byte = Low8(value);
    text.Put("prescaler ").Number(byte & 0x07u).Put(", enable ").Number(BitSet(byte, 3) ? 1 : 0);
    text.Put(", mode ").Put(BitSet(byte, 4) ? "burst" : "continuous");
    // These bits are shown in place, not shifted down: 0x2C hands 0x20 to Hex.
    if ((byte & 0xE0u) != 0) {
        text.Put(", bits 5-7 ").Hex(byte & 0xE0u);
    }
    // The fields come from the low byte alone, so a wider value is also shown whole: 0x10C is
    // worded as 0x0C, then as passed.
    if (value > 0xFFu) {
        text.Put(" (passed ").Hex(value).Put(')');
    }
}

// Registers 8 to 13: three counts, each a pair, bits 0-7 first.
void CountByte(Text &text, uint32_t reg, uint32_t value) {
    static constexpr const char *COUNTS[] = {"high count", "low count", "burst count"};
    // reg must be 8 to 13, or the index leaves COUNTS. Register 11 has offset 3: 3 / 2 picks "low
    // count", and the odd offset means bits 8-15.
    const uint32_t offset = reg - 8;
    text.Put(COUNTS[offset / 2])
        .Put((offset % 2) == 0 ? " bits 0-7: " : " bits 8-15: ")
        .Byte(value);
}

// A pair written as 0, in the words of the module's reading of it.
void ZeroPairNote(Text &text, int32_t notes) {
    // TRACE_NOTE_ZERO_FULL only chooses the wording; without TRACE_NOTE_ZERO_PAIR it has no
    // effect.
    if ((notes & TRACE_NOTE_ZERO_PAIR) == 0) {
        return;
    }
    text.Put((notes & TRACE_NOTE_ZERO_FULL) != 0 ? "; pair 0: 65,536 counts"
                                                 : "; pair 0: 0 us, the phase left out");
}

} // namespace

void PwmRegister(Text &text, uint32_t reg, bool write, uint32_t value, int32_t notes) {
    // With higher numbers gone here, the default case below is left with count registers only, as
    // CountByte requires.
    if (reg > 15) {
        text.Unnamed(reg, value);
        return;
    }
    text.Register(reg);
    switch (reg) {
    case 0:
        if (write) {
            text.Put("init");
        } else {
            text.Put("id: ").Byte(value);
        }
        return;
    case 1:
        Inputs(text.Put("inputs: "), value);
        return;
    case 2:
        Channels(text.Put("sync group: "), value);
        return;
    case 3:
        Channels(text.Put("trigger mode 1: "), value);
        return;
    case 4:
        Channels(text.Put("trigger mode 2: "), value);
        return;
    case 5:
        // The direction decides the meaning: a write is a command and its value is not shown, a
        // read returns a selection.
        if (write) {
            text.Put("sync stop");
        } else {
            Selection(text.Put("select read-back: "), value);
        }
        return;
    case 6:
        if (write) {
            text.Put("sync start");
        } else {
            text.Put("firmware: ").Byte(value);
        }
        return;
    case 7:
        Selection(text.Put("select: "), value);
        return;
    case 14:
        Config(text.Put("config: "), value);
        return;
    case 15:
        if (write) {
            text.Put("start");
        } else {
            text.Put("start: ").Byte(value);
        }
        return;
    // The notes go on the bits 8-15 half of the high and low counts; the burst count gets none.
    case 9:
    case 11:
        CountByte(text, reg, value);
        ZeroPairNote(text, notes);
        return;
    default: // 8, 10, 12, 13
        CountByte(text, reg, value);
        return;
    }
}

} // namespace ulvex::sim::decode
