/*
 * Words for one trace entry, and a file of them built by asking for each index in turn until a
 * write fails.
 */
#include "trace_text.h"

#include <cstdio>

#include "trace_decoder.h"

namespace ulvex::sim {

std::string DescribeTraceEntry(const Trace &trace, std::size_t index) {
    if (index >= trace.Size()) {
        return {};
    }
    return DescribeAccess(trace.At(index), trace.ModuleAt(index));
}

bool WriteDecodedTrace(const Trace &trace, const char *path) {
    std::FILE *file = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (file == nullptr) {
        return false;
    }
    const std::size_t size = trace.Size();
    bool written = true;
    for (std::size_t i = 0; i < size && written; ++i) {
        const std::string line = DescribeTraceEntry(trace, i);
        written = std::fputs(line.c_str(), file) >= 0 && std::fputc('\n', file) != EOF;
    }
    // Closed first, so that a failed write still releases the file; closing flushes buffered text,
    // so its failure counts too.
    return std::fclose(file) == 0 && written;
}

} // namespace ulvex::sim
