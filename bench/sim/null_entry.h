// The entries of bench/sim/null_entry.cpp.
#pragma once

#include <cstdint>

extern "C" {
int32_t null_entry_outp(uint32_t address, uint32_t value);
int32_t null_entry_locked_outp(uint32_t address, uint32_t value);
}
