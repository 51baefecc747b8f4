// What a register access means, per kind of module: the register's name
// and fields after "r<index> ". Used by the trace decoder only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ulvex::sim::decode {

// A line of text built in place, with no allocation: the trace file writes
// every access in words as it is made. Holds at most CAPACITY characters
// (far more than the longest access takes); more are dropped.
class Text {
  public:
    static constexpr std::size_t CAPACITY = 256;

    // out has room for CAPACITY characters.
    explicit Text(char *out) : begin_(out), end_(out) {}

    Text &Put(std::string_view piece) {
        const std::size_t room = CAPACITY - Size();
        const std::size_t n = piece.size() < room ? piece.size() : room;
        char *out = end_;
        for (std::size_t i = 0; i < n; ++i) {
            *out++ = piece[i];
        }
        end_ = out;
        return *this;
    }
    Text &Put(char c) {
        if (Size() < CAPACITY) {
            *end_++ = c;
        }
        return *this;
    }
    // Decimal.
    Text &Number(uint64_t value);
    Text &Signed(int32_t value);
    // 0x and upper-case hex digits, at least digits of them.
    Text &Hex(uint32_t value, unsigned digits = 2);
    // The byte a register keeps, and what the caller passed when it was wider.
    Text &Byte(uint32_t value);
    // "r<reg> ", before a register's name.
    Text &Register(uint32_t reg);
    // "r<reg>: <byte>", for registers without a name.
    Text &Unnamed(uint32_t reg, uint32_t value);

    std::size_t Size() const { return static_cast<std::size_t>(end_ - begin_); }
    std::string_view View() const { return {begin_, Size()}; }

  private:
    char *begin_;
    char *end_;
};

// notes: the entry's TRACE_NOTE_* bits (module.h).
void PwmRegister(Text &text, uint32_t reg, bool write, uint32_t value, int32_t notes);
void EncoderRegister(Text &text, uint32_t reg, bool write, uint32_t value);

} // namespace ulvex::sim::decode
