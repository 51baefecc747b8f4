// The PWM module's registers in words.
#include <bit>

#include "module.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim::decode {

namespace {

constexpr uint32_t CHANNEL_COUNT = 8;

// "channels 0, 2 (0x05)", "none (0x00)".
std::string Channels(uint32_t value) {
    const uint8_t mask = Low8(value);
    std::string list;
    for (uint32_t channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (((mask >> channel) & 1u) != 0) {
            list += (list.empty() ? "channels " : ", ") + std::to_string(channel);
        }
    }
    return (list.empty() ? std::string("none") : list) + " (" + Byte(value) + ")";
}

// "channel 5 (0x20)", or "no single channel (0x03)".
std::string Selection(uint32_t value) {
    const uint8_t mask = Low8(value);
    if (!std::has_single_bit(mask)) {
        return "no single channel (" + Byte(value) + ")";
    }
    return "channel " + std::to_string(std::countr_zero(mask)) + " (" + Byte(value) + ")";
}

// Register 1 reads the inputs inverted: input n is on while bit n reads 0.
std::string Inputs(uint32_t value) {
    const uint8_t mask = Low8(value);
    std::string on;
    for (uint32_t line = 0; line < CHANNEL_COUNT; ++line) {
        if (((mask >> line) & 1u) == 0) {
            on += (on.empty() ? "" : ", ") + std::string("DI") + std::to_string(line);
        }
    }
    return Byte(value) + " (on: " + (on.empty() ? std::string("none") : on) + ")";
}

std::string Config(uint32_t value) {
    const uint8_t byte = Low8(value);
    std::string text = "prescaler " + std::to_string(byte & 0x07u) + ", enable " +
                       std::to_string((byte >> 3) & 1u) + ", mode " +
                       (((byte >> 4) & 1u) != 0 ? "burst" : "continuous");
    if ((byte & 0xE0u) != 0) {
        text += ", bits 5-7 " + Hex(byte & 0xE0u);
    }
    if (value > 0xFFu) {
        text += " (passed " + Hex(value) + ")";
    }
    return text;
}

// Registers 8 to 13: three counts, each a pair, bits 0-7 first.
std::string CountByte(uint32_t reg, uint32_t value) {
    static constexpr const char *COUNTS[] = {"high count", "low count", "burst count"};
    const uint32_t offset = reg - 8;
    return std::string(COUNTS[offset / 2]) + ((offset % 2) == 0 ? " bits 0-7: " : " bits 8-15: ") +
           Byte(value);
}

std::string Named(uint32_t reg, const std::string &text) {
    return "r" + std::to_string(reg) + " " + text;
}

} // namespace

std::string PwmRegister(uint32_t reg, bool write, uint32_t value) {
    switch (reg) {
    case 0:
        return Named(reg, write ? "init" : "id: " + Byte(value));
    case 1:
        return Named(reg, "inputs: " + Inputs(value));
    case 2:
        return Named(reg, "sync group: " + Channels(value));
    case 3:
        return Named(reg, "trigger mode 1: " + Channels(value));
    case 4:
        return Named(reg, "trigger mode 2: " + Channels(value));
    case 5:
        return Named(reg, write ? "sync stop" : "select read-back: " + Selection(value));
    case 6:
        return Named(reg, write ? "sync start" : "firmware: " + Byte(value));
    case 7:
        return Named(reg, "select: " + Selection(value));
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return Named(reg, CountByte(reg, value));
    case 14:
        return Named(reg, "config: " + Config(value));
    case 15:
        return Named(reg, write ? "start" : "start: " + Byte(value));
    default:
        return Unnamed(reg, value);
    }
}

} // namespace ulvex::sim::decode
