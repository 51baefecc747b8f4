// The PWM module's registers in words.
#include "module.h"
#include "pwm_register_map.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim::decode {

namespace {

using namespace pwm_map;

bool BitSet(uint8_t mask, uint32_t bit) {
    return ((static_cast<uint32_t>(mask) >> bit) & 1u) != 0;
}

// The numbers of the bits of mask that are set (or clear), "a, b", or "none".
void BitList(Text &text, uint8_t mask, bool set, std::string_view prefix) {
    bool any = false;
    for (uint32_t bit = 0; bit < CHANNEL_COUNT; ++bit) {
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
    text.Put(mask != 0 ? "channels " : "");
    BitList(text, mask, true, "");
    text.Put(" (").Byte(value).Put(')');
}

// "channel 5 (0x20)", or "no single channel (0x03)".
void Selection(Text &text, uint32_t value) {
    const unsigned mask = Low8(value);
    if (mask == 0 || (mask & (mask - 1)) != 0) {
        text.Put("no single channel (").Byte(value).Put(')');
        return;
    }
    uint32_t channel = 0;
    while ((mask >> channel) != 1) {
        ++channel;
    }
    text.Put("channel ").Number(channel).Put(" (").Byte(value).Put(')');
}

// Register 1 reads the inputs inverted: input n is on while bit n reads 0.
void Inputs(Text &text, uint32_t value) {
    text.Byte(value).Put(" (on: ");
    BitList(text, Low8(value), false, "DI");
    text.Put(')');
}

void Config(Text &text, uint32_t value) {
    const uint8_t byte = Low8(value);
    text.Put("prescaler ").Number(byte & CONFIG_PRESCALER_MASK);
    text.Put(", enable ").Number(BitSet(byte, CONFIG_ENABLE_BIT) ? 1 : 0);
    text.Put(", mode ").Put(BitSet(byte, CONFIG_COUNT_MODE_BIT) ? "burst" : "continuous");
    if ((byte & 0xE0u) != 0) {
        text.Put(", bits 5-7 ").Hex(byte & 0xE0u);
    }
    if (value > 0xFFu) {
        text.Put(" (passed ").Hex(value).Put(')');
    }
}

// Registers 8 to 13: three counts, each a pair, bits 0-7 first.
void CountByte(Text &text, uint32_t reg, uint32_t value) {
    static constexpr const char *COUNTS[] = {"high count", "low count", "burst count"};
    const uint32_t offset = reg - REG_FIRST_CHANNEL;
    text.Put(COUNTS[offset / 2])
        .Put((offset % 2) == 0 ? " bits 0-7: " : " bits 8-15: ")
        .Byte(value);
}

// A pair written as 0, in the words of the module's reading of it.
void ZeroPairNote(Text &text, int32_t notes) {
    if ((notes & TRACE_NOTE_ZERO_PAIR) == 0) {
        return;
    }
    text.Put((notes & TRACE_NOTE_ZERO_FULL) != 0 ? "; pair 0: 65,536 counts"
                                                 : "; pair 0: 0 us, the phase left out");
}

} // namespace

void PwmRegister(Text &text, uint32_t reg, bool write, uint32_t value, int32_t notes) {
    if (reg > REG_LAST_CHANNEL) {
        text.Unnamed(reg, value);
        return;
    }
    text.Register(reg);
    if (reg >= REG_FIRST_CHANNEL) {
        switch (static_cast<PwmChannelRegister>(reg - REG_FIRST_CHANNEL)) {
        case PwmChannelRegister::Config:
            Config(text.Put("config: "), value);
            return;
        case PwmChannelRegister::Start:
            if (write) {
                text.Put("start");
            } else {
                text.Put("start: ").Byte(value);
            }
            return;
        case PwmChannelRegister::HighCountHigh:
        case PwmChannelRegister::LowCountHigh:
            CountByte(text, reg, value);
            ZeroPairNote(text, notes);
            return;
        default: // the low bytes, and the burst count's two
            CountByte(text, reg, value);
            return;
        }
    }
    switch (reg) {
    case REG_ID: // REG_INIT on a write
        if (write) {
            text.Put("init");
        } else {
            text.Put("id: ").Byte(value);
        }
        return;
    case REG_INPUTS:
        Inputs(text.Put("inputs: "), value);
        return;
    case REG_SYNC_GROUP:
        Channels(text.Put("sync group: "), value);
        return;
    case REG_TRIGGER_MODE1:
        Channels(text.Put("trigger mode 1: "), value);
        return;
    case REG_TRIGGER_MODE2:
        Channels(text.Put("trigger mode 2: "), value);
        return;
    case REG_SELECT_READBACK: // REG_SYNC_STOP on a write
        if (write) {
            text.Put("sync stop");
        } else {
            Selection(text.Put("select read-back: "), value);
        }
        return;
    case REG_FIRMWARE: // REG_SYNC_START on a write
        if (write) {
            text.Put("sync start");
        } else {
            text.Put("firmware: ").Byte(value);
        }
        return;
    default: // REG_SELECT
        Selection(text.Put("select: "), value);
        return;
    }
}

} // namespace ulvex::sim::decode
