// The control API's recording part (ulvex_sim.h).
#include "backplane_instance.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "ulvex_sim.h"

#include <string>

using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::TheBackplane;

extern "C" {

// Starts, stops and reads back the timeline's recording of signal changes for C callers. Starting
// and stopping go through the timeline; reading, seeking and info go straight to its recorder.
// Every entry takes the guard first and holds it until it returns, so calls from several threads
// run one after another.
int ULVEX_SIM_CALL ulvex_sim_record_start(size_t capacity) {
    const BackplaneGuard guard;
    // Refused before the timeline is touched, so a recording under way stays as it was; the
    // maximum itself is accepted.
    if (capacity > ULVEX_SIM_RECORD_MAX_CAPACITY) {
        return CONTROL_BAD_ARGUMENT;
    }
    TheBackplane().GetTimeline().StartRecording(capacity == 0 ? ULVEX_SIM_RECORD_DEFAULT_CAPACITY
                                                              : capacity);
    return CONTROL_OK;
}

void ULVEX_SIM_CALL ulvex_sim_record_stop(void) {
    const BackplaneGuard guard;
    TheBackplane().GetTimeline().StopRecording();
}

size_t ULVEX_SIM_CALL ulvex_sim_record_read(uint64_t from, ulvex_sim_change *out, size_t max) {
    const BackplaneGuard guard;
    return TheBackplane().GetTimeline().GetRecorder().Read(from, out, max);
}

uint64_t ULVEX_SIM_CALL ulvex_sim_record_seek(uint64_t time) {
    const BackplaneGuard guard;
    return TheBackplane().GetTimeline().GetRecorder().Seek(time);
}

int ULVEX_SIM_CALL ulvex_sim_record_get_info(ulvex_sim_record_info *out) {
    const BackplaneGuard guard;
    if (out == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    *out = TheBackplane().GetTimeline().GetRecorder().Info();
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_signal_name(int32_t slot, int32_t signal, int32_t index, char *name,
                                         size_t size) {
    const BackplaneGuard guard;
    const std::string found = TheBackplane().GetTimeline().NameOf({slot, signal, index});
    // The terminator needs room too: a name of 4 characters wants a size of 5, and with 4 it is
    // refused, not cut short.
    if (found.empty() || name == nullptr || found.size() >= size) {
        return CONTROL_BAD_ARGUMENT;
    }
    // std::string::copy writes no terminator, hence the next line.
    found.copy(name, found.size());
    name[found.size()] = '\0';
    return static_cast<int>(found.size());
}

} // extern "C"
