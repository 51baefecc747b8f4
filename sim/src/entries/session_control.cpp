// The control API's session part (ulvex_sim.h).
#include "backplane_instance.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "session.h"
#include "stop_notice.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::TheBackplane;

extern "C" {

// Before the first use, so it must not reach the backplane itself (the guard
// does not: it only serialises callers).
int ULVEX_SIM_CALL ulvex_sim_session_use(const char *path, int32_t fresh) {
    const BackplaneGuard guard;
    return ulvex::sim::RequestSession(path, fresh != 0) ? CONTROL_OK : CONTROL_BAD_ARGUMENT;
}

void ULVEX_SIM_CALL ulvex_sim_on_stop(ulvex_sim_stop_handler handler) {
    const BackplaneGuard guard;
    ulvex::sim::SetStopHandler(handler);
}

int ULVEX_SIM_CALL ulvex_sim_session_save(void) {
    const BackplaneGuard guard;
    return ulvex::sim::SaveSession(TheBackplane()) ? CONTROL_OK : CONTROL_BAD_ARGUMENT;
}

} // extern "C"
