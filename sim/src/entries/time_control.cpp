// The control API's virtual time part (ulvex_sim.h).
#include "backplane_instance.h"
#include "backplane_lock.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::TheBackplane;

extern "C" {

void ULVEX_SIM_CALL ulvex_sim_advance(uint64_t microseconds) {
    const BackplaneGuard guard;
    TheBackplane().Advance(microseconds);
}

uint64_t ULVEX_SIM_CALL ulvex_sim_now(void) {
    const BackplaneGuard guard;
    return TheBackplane().GetTimeline().Now();
}

} // extern "C"
