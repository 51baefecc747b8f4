// The control API's virtual time part (ulvex_sim.h).
#include "backplane.h"
#include "ulvex_sim.h"

using ulvex::sim::Backplane;
extern "C" {

void ULVEX_SIM_CALL ulvex_sim_advance(uint64_t microseconds) {
    Backplane::Instance().Advance(microseconds);
}

uint64_t ULVEX_SIM_CALL ulvex_sim_now(void) {
    return Backplane::Instance().GetTimeline().Now();
}

} // extern "C"
