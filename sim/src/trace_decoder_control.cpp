// The control API's decoded trace part (ulvex_sim.h).
#include <cstring>
#include <string>

#include "backplane_lock.h"
#include "control_status.h"
#include "trace_decoder.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;

extern "C" {

size_t ULVEX_SIM_CALL ulvex_sim_trace_format(size_t index, char *buffer, size_t size) {
    const BackplaneGuard guard;
    const std::string text = ulvex::sim::DescribeTraceEntry(index);
    if (buffer != nullptr && size > 0) {
        const size_t kept = text.size() < size ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), kept);
        buffer[kept] = '\0';
    }
    return text.size();
}

int ULVEX_SIM_CALL ulvex_sim_trace_write(const char *path) {
    const BackplaneGuard guard;
    return ulvex::sim::WriteDecodedTrace(path) ? CONTROL_OK : CONTROL_BAD_ARGUMENT;
}

} // extern "C"
