// The control API's virtual time part (ulvex_sim.h).
#include "backplane.h"
#include "backplane_lock.h"
#include "ulvex_sim.h"

using ulvex::sim::Backplane;
using ulvex::sim::BackplaneGuard;

extern "C" {

void ULVEX_SIM_CALL ulvex_sim_advance(uint64_t microseconds) {
    const BackplaneGuard guard;
    Backplane::Instance().Advance(microseconds);
}

uint64_t ULVEX_SIM_CALL ulvex_sim_now(void) {
    const BackplaneGuard guard;
    return Backplane::Instance().GetTimeline().Now();
}

} // extern "C"
