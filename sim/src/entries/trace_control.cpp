// The control API's trace part (ulvex_sim.h): the port accesses as recorded,
// and in words.
#include <string>

#include "backplane_instance.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "trace_text.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::TheBackplane;

extern "C" {

// Gives C callers the backplane's trace of port accesses: entries by index, by cursor or as text,
// and the settings that govern it. Every entry holds the guard until it returns, so a check and
// the fetch after it see the same trace. Between two calls another thread may change the trace, so
// a size read earlier does not promise that an index is still good.
size_t ULVEX_SIM_CALL ulvex_sim_trace_size(void) {
    const BackplaneGuard guard;
    return TheBackplane().GetTrace().Size();
}

int ULVEX_SIM_CALL ulvex_sim_trace_get(size_t index, ulvex_sim_access *out) {
    const BackplaneGuard guard;
    const auto &trace = TheBackplane().GetTrace();
    // With 3 entries the indexes 0 to 2 pass and 3 is refused; on refusal out is left unwritten.
    if (out == nullptr || index >= trace.Size()) {
        return CONTROL_BAD_ARGUMENT;
    }
    *out = trace.At(index);
    return CONTROL_OK;
}

size_t ULVEX_SIM_CALL ulvex_sim_trace_read(uint64_t *cursor, ulvex_sim_access *out, size_t capacity,
                                           uint64_t *missed) {
    const BackplaneGuard guard;
    // A null out is accepted only with a capacity of 0. This early return leaves missed unwritten,
    // so the caller's old value stays there.
    if (cursor == nullptr || (out == nullptr && capacity != 0)) {
        return 0;
    }
    uint64_t lost = 0;
    const size_t count = TheBackplane().GetTrace().Read(*cursor, out, capacity, lost);
    if (missed != nullptr) {
        *missed = lost;
    }
    return count;
}

void ULVEX_SIM_CALL ulvex_sim_trace_clear(void) {
    const BackplaneGuard guard;
    TheBackplane().GetTrace().Clear();
}

void ULVEX_SIM_CALL ulvex_sim_trace_set_capacity(size_t capacity) {
    const BackplaneGuard guard;
    TheBackplane().GetTrace().SetCapacity(capacity);
}

uint64_t ULVEX_SIM_CALL ulvex_sim_trace_dropped(void) {
    const BackplaneGuard guard;
    return TheBackplane().GetTrace().Dropped();
}

int ULVEX_SIM_CALL ulvex_sim_trace_get_settings(ulvex_sim_trace_settings *out) {
    const BackplaneGuard guard;
    if (out == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    // All four values are taken under one guard, so they fit together; the braces fill the struct
    // by position, so their order must follow its fields.
    const auto &trace = TheBackplane().GetTrace();
    *out = {trace.Capacity(), trace.Enabled() ? 1 : 0, trace.Size(), trace.Dropped()};
    return CONTROL_OK;
}

void ULVEX_SIM_CALL ulvex_sim_trace_enable(int32_t on) {
    const BackplaneGuard guard;
    TheBackplane().GetTrace().SetEnabled(on != 0);
}

size_t ULVEX_SIM_CALL ulvex_sim_trace_format(size_t index, char *buffer, size_t size) {
    const BackplaneGuard guard;
    return ulvex::sim::CopyText(ulvex::sim::DescribeTraceEntry(TheBackplane().GetTrace(), index),
                                buffer, size);
}

} // extern "C"
