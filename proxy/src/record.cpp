#include "record.h"

#include <cstring>

namespace kov::trace_proxy {

namespace {

// Each field straight into the record, left to right: this runs once per
// port access.
char *Decimal32(char *at, uint32_t value, unsigned minDigits = 1) {
    char digits[10];
    unsigned n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || n < minDigits);
    while (n > 0) {
        *at++ = digits[--n];
    }
    return at;
}

char *Decimal(char *at, uint64_t value) {
    // At most two 64-bit divisions, library calls on i686, and those only
    // for values of ten digits and more.
    constexpr uint32_t BILLION = 1000000000;
    if (value < BILLION) {
        return Decimal32(at, static_cast<uint32_t>(value));
    }
    const uint64_t high = value / BILLION;
    at = high < BILLION ? Decimal32(at, static_cast<uint32_t>(high)) : Decimal(at, high);
    return Decimal32(at, static_cast<uint32_t>(value % BILLION), 9);
}

// 0x and upper-case hex digits, at least minDigits of them.
char *Hex(char *at, uint32_t value, unsigned minDigits) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    unsigned n = 8;
    while (n > minDigits && ((value >> ((n - 1) * 4)) & 0xFu) == 0) {
        --n;
    }
    *at++ = '0';
    *at++ = 'x';
    while (n > 0) {
        --n;
        *at++ = HEX[(value >> (n * 4)) & 0xFu];
    }
    return at;
}

} // namespace

void FormatRecord(const Access &access, char (&out)[RECORD_BYTES]) {
    // The longest record (20-digit numbers throughout) takes 97 characters:
    // written into room to spare, then cut to the record.
    char line[128];
    std::memset(line, ' ', sizeof line);
    char *at = Decimal(line, access.timeUs);
    *at++ = ' ';
    *at++ = static_cast<char>(access.op);
    *at++ = ' ';
    if (access.op == Op::SlotLimit) {
        const auto result = static_cast<int32_t>(access.value);
        if (result < 0) {
            *at++ = '-';
        }
        at = Decimal32(at, result < 0 ? 0u - access.value : access.value);
    } else {
        at = Hex(at, access.address, 4);
        *at++ = ' ';
        at = Hex(at, access.value, 2);
    }
    *at++ = ' ';
    at = Decimal(at, access.sequence);
    *at++ = ' ';
    at = Decimal(at, access.thread);
    *at++ = ' ';
    Hex(at, static_cast<uint32_t>(access.answer), 8);
    std::memcpy(out, line, RECORD_BYTES - 1);
    out[RECORD_BYTES - 1] = '\n';
}

void FormatHeaderLine(const char *text, char (&out)[RECORD_BYTES]) {
    std::size_t size = 0;
    while (size < RECORD_BYTES - 1 && text[size] != '\0') {
        out[size] = text[size];
        ++size;
    }
    std::memset(out + size, ' ', RECORD_BYTES - 1 - size);
    out[RECORD_BYTES - 1] = '\n';
}

} // namespace kov::trace_proxy
