// What a register access means, per kind of module: the register's name
// and fields after "r<index> ". Used by the trace decoder only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ulvex::sim::decode {

// notes: the entry's TRACE_NOTE_* bits (module.h).
std::string PwmRegister(uint32_t reg, bool write, uint32_t value, int32_t notes);
std::string EncoderRegister(uint32_t reg, bool write, uint32_t value);

// Shared wording.
// The pieces one after the other.
std::string Cat(std::initializer_list<std::string_view> pieces);
std::string Number(uint32_t value);
std::string Hex(uint32_t value);
// The byte a register keeps, and what the caller passed when it was wider.
std::string Byte(uint32_t value);
// "r<reg>: <byte>", for registers without a name.
std::string Unnamed(uint32_t reg, uint32_t value);
// "r<reg> <text>".
std::string Named(uint32_t reg, std::string_view text);

} // namespace ulvex::sim::decode
