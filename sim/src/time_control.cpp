// The control API's virtual time and waveform part (ulvex_sim.h).
#include "backplane.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "ulvex_sim.h"

using ulvex::sim::Backplane;
using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;

extern "C" {

void ULVEX_SIM_CALL ulvex_sim_advance(uint64_t microseconds) {
    const BackplaneGuard guard;
    Backplane::Instance().Advance(microseconds);
}

uint64_t ULVEX_SIM_CALL ulvex_sim_now(void) {
    const BackplaneGuard guard;
    return Backplane::Instance().GetTimeline().Now();
}

int ULVEX_SIM_CALL ulvex_sim_vcd_open(const char *path) {
    const BackplaneGuard guard;
    if (path == nullptr || !Backplane::Instance().GetTimeline().OpenWaveform(path)) {
        return CONTROL_BAD_ARGUMENT;
    }
    return CONTROL_OK;
}

void ULVEX_SIM_CALL ulvex_sim_vcd_close(void) {
    const BackplaneGuard guard;
    Backplane::Instance().GetTimeline().CloseWaveform();
}

} // extern "C"
