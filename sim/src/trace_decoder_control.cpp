// The control API's decoded trace part (ulvex_sim.h).
#include <string>

#include "backplane_lock.h"
#include "control_status.h"
#include "trace_decoder.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;

extern "C" {

size_t ULVEX_SIM_CALL ulvex_sim_trace_format(size_t index, char *buffer, size_t size) {
    const BackplaneGuard guard;
    return ulvex::sim::CopyText(ulvex::sim::DescribeTraceEntry(index), buffer, size);
}

} // extern "C"
