// One port access as the proxy writes it: a line of RECORD_BYTES bytes,
// the fields, spaces up to the newline. Fixed-size records let threads write
// side by side into places given by their sequence numbers, and a reader
// find each record whatever became of the one before it.
//
//   <time_us> R <address> <value> <seq> <thread> <answer>   a read
//   <time_us> W <address> <value> <seq> <thread> <answer>   a write
//   <time_us> L <result> <seq> <thread> <answer>            a slot-limit query
//
// The first four fields (three for L) are the simulator's trace lines; the
// last three are those of the format's version 2. address, value and answer
// in hex (0x...), result, seq and thread in decimal. A read's value is its
// answer: what _kov_inp returned; a write's answer is what _kov_outp
// returned; a query's answer is its result again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov::trace_proxy {

inline constexpr std::size_t RECORD_BYTES = 96;

enum class Op : char { Read = 'R', Write = 'W', SlotLimit = 'L' };

struct Access {
    uint64_t timeUs;
    uint64_t sequence;
    uint64_t thread;
    Op op;
    uint32_t address; // not used by SlotLimit
    uint32_t value;   // the value written or read; SlotLimit: the result
    int32_t answer;
};

// Fills out with the record: its fields, spaces, and '\n' as the last byte.
void FormatRecord(const Access &access, char (&out)[RECORD_BYTES]);

// A header line of the trace file: text (cut to fit), spaces, '\n'.
void FormatHeaderLine(const char *text, char (&out)[RECORD_BYTES]);

} // namespace kov::trace_proxy
