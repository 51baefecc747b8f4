// The backplane's trace in words, entry by entry for the control API or whole
// into a file: each entry handed to the trace decoder with the module it
// recorded.
#pragma once

#include <cstddef>
#include <string>

#include "trace.h"

namespace ulvex::sim {

// Entry index of trace (0 the oldest kept), decoded with the module its
// slot held at the time; "" when index is out of range.
std::string DescribeTraceEntry(const Trace &trace, std::size_t index);

// Writes every entry trace keeps, oldest first, one line each, to the file
// at path (replacing it). false when it cannot be written.
bool WriteDecodedTrace(const Trace &trace, const char *path);

} // namespace ulvex::sim
