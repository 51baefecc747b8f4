/*
 * Turns one port access into a line of text. DescribeAccess settles the slot-limit query and
 * addresses outside the slots itself, then splits the rest into slot and register and lets the
 * module's own decoder name the fields. Everything is appended through decode::Text, whose number
 * helpers fill a small local buffer from its end backwards and then Put the finished part.
 */
#include "trace_decoder.h"

#include <limits>
#include <string>

#include "module.h"
#include "slot_addresses.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim {

namespace decode {

Text &Text::Number(uint64_t value) {
    // Enough for the largest 64-bit value, 18446744073709551615, which has 20 digits.
    char digits[20];
    char *const last = digits + sizeof digits;
    char *first = last;
    // 32-bit divisions once the value fits: a 64-bit one is a library call
    // on i686.
    while (value > std::numeric_limits<uint32_t>::max()) {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    auto small = static_cast<uint32_t>(value);
    // Runs at least once, so that 0 gives "0" and not an empty string.
    do {
        *--first = static_cast<char>('0' + small % 10);
        small /= 10;
    } while (small != 0);
    return Put(std::string_view(first, static_cast<std::size_t>(last - first)));
}

Text &Text::Signed(int32_t value) {
    if (value < 0) {
        Put('-');
    }
    // Negated as unsigned: for INT32_MIN this gives 2147483648, where -value would overflow.
    return Number(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
}

Text &Text::Hex(uint32_t value, unsigned digits) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Two places for "0x" and eight for the digits, so the digits argument must not exceed 8.
    char text[2 + 8];
    char *const last = text + sizeof text;
    char *first = last;
    do {
        *--first = HEX[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    // Pads on the left only: 0x1F with digits 4 becomes 0x001F, while a longer value keeps its
    // full length.
    while (last - first < static_cast<std::ptrdiff_t>(digits)) {
        *--first = '0';
    }
    *--first = 'x';
    *--first = '0';
    return Put(std::string_view(first, static_cast<std::size_t>(last - first)));
}

Text &Text::Byte(uint32_t value) {
    // A value wider than a byte is shown with the whole of what was passed beside it, so the
    // excess bits are not lost from the trace.
    if (value > 0xFFu) {
        return Hex(Low8(value)).Put(" (passed ").Hex(value).Put(')');
    }
    return Hex(value);
}

Text &Text::Register(uint32_t reg) {
    return Put('r').Number(reg).Put(' ');
}

Text &Text::Unnamed(uint32_t reg, uint32_t value) {
    return Put('r').Number(reg).Put(": ").Byte(value);
}

} // namespace decode

namespace {

const char *ModuleName(int32_t module) {
    switch (module & TRACE_KIND_MASK) {
    case ULVEX_SIM_PWM:
        return "PWM";
    case ULVEX_SIM_ENCODER:
        return "encoder";
    default:
        return "empty";
    }
}

void DescribeRegister(decode::Text &text, int32_t module, uint32_t reg, bool write,
                      uint32_t value) {
    switch (module & TRACE_KIND_MASK) {
    case ULVEX_SIM_PWM:
        // The bits outside TRACE_KIND_MASK go along as an argument of their own; the switch above
        // ignores them.
        decode::PwmRegister(text, reg, write, value, module & ~TRACE_KIND_MASK);
        return;
    case ULVEX_SIM_ENCODER:
        decode::EncoderRegister(text, reg, write, value);
        return;
    default:
        text.Unnamed(reg, value);
        return;
    }
}

} // namespace

void DescribeAccess(decode::Text &text, const ulvex_sim_access &access, int32_t module) {
    // Tested before the address, which means nothing for this kind; the result travels in value as
    // the bits of a signed number.
    if (access.kind == ULVEX_SIM_SLOT_LIMIT) {
        text.Put("slot limit query: ").Signed(static_cast<int32_t>(access.value));
        return;
    }
    const bool write = access.kind == ULVEX_SIM_WRITE;
    const char direction = write ? 'W' : 'R';
    // The lower bound comes first, because the unsigned subtraction would wrap for a smaller
    // address.
    if (access.address < FIRST_SLOT_ADDRESS ||
        (access.address - FIRST_SLOT_ADDRESS) / SLOT_WINDOW >= static_cast<uint32_t>(SLOT_COUNT)) {
        text.Put("address ")
            .Hex(access.address)
            .Put(' ')
            .Put(direction)
            .Put(": ")
            .Hex(access.value);
        return;
    }
    const uint32_t offset = access.address - FIRST_SLOT_ADDRESS;
    text.Put("slot ").Number(offset / SLOT_WINDOW).Put(' ').Put(ModuleName(module)).Put(' ');
    text.Put(direction).Put(' ');
    DescribeRegister(text, module, offset % SLOT_WINDOW, write, access.value);
}

std::string DescribeAccess(const ulvex_sim_access &access, int32_t module) {
    char line[decode::Text::CAPACITY];
    decode::Text text(line);
    DescribeAccess(text, access, module);
    // Copied into a string, as the text lies in the local buffer.
    return std::string(text.View());
}

int32_t ModuleOf(const SlotModules &slots, const ulvex_sim_access &access) {
    if (access.kind == ULVEX_SIM_SLOT_LIMIT) {
        return ULVEX_SIM_EMPTY;
    }
    const std::optional<SlotLocation> where = LocateAddress(access.address);
    return where ? slots[static_cast<std::size_t>(where->slot)] : ULVEX_SIM_EMPTY;
}

} // namespace ulvex::sim
