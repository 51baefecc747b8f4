// The trace in words: each port access with its slot, the module that sat
// there, the register's name and its fields, for instance
//   slot 2 PWM W r14 config: prescaler 4, enable 1, mode burst
//   slot 4 encoder R r6 axis 1 status: mode A/B Phase, XOR 0, first 1, second 0, index 1
//   slot limit query: 7
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "trace_decoder_modules.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

// One access, read as a register of module (enum ulvex_sim_module), the
// module its slot held when the access was made. No trailing newline.
std::string DescribeAccess(const ulvex_sim_access &access, int32_t module);
// The same, appended to text.
void DescribeAccess(decode::Text &text, const ulvex_sim_access &access, int32_t module);

// Entry index of the backplane's trace (0 the oldest kept), decoded with
// the module its slot held at the time; "" when index is out of range.
std::string DescribeTraceEntry(std::size_t index);

// Writes every entry the trace keeps, oldest first, one line each, to the
// file at path (replacing it). false when it cannot be written.
bool WriteDecodedTrace(const char *path);

} // namespace ulvex::sim
