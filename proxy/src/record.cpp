#include "record.h"

#include "text.h"

namespace kov::trace_proxy {

namespace {

void Pad(const char *text, std::size_t size, char (&out)[RECORD_BYTES]) {
    std::size_t i = 0;
    for (; i < size && i < RECORD_BYTES - 1; ++i) {
        out[i] = text[i];
    }
    for (; i < RECORD_BYTES - 1; ++i) {
        out[i] = ' ';
    }
    out[RECORD_BYTES - 1] = '\n';
}

} // namespace

void FormatRecord(const Access &access, char (&out)[RECORD_BYTES]) {
    Text<RECORD_BYTES> line;
    line.Number(access.timeUs).Put(' ').Put(static_cast<char>(access.op)).Put(' ');
    if (access.op == Op::SlotLimit) {
        line.Signed(static_cast<int32_t>(access.value));
    } else {
        line.Hex(access.address, 4).Put(' ').Hex(access.value, 2);
    }
    line.Put(' ').Number(access.sequence).Put(' ').Number(access.thread).Put(' ');
    line.Hex(static_cast<uint32_t>(access.answer), 8);
    Pad(line.CStr(), line.Size(), out);
}

void FormatHeaderLine(const char *text, char (&out)[RECORD_BYTES]) {
    std::size_t size = 0;
    while (text[size] != '\0') {
        ++size;
    }
    Pad(text, size, out);
}

} // namespace kov::trace_proxy
