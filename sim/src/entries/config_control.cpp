// The control API's configuration part (ulvex_sim.h).
#include "backplane_instance.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "sim_config.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::TheBackplane;

extern "C" {

// Gives only a status; the text of an error is fetched separately with ulvex_sim_config_error.
int ULVEX_SIM_CALL ulvex_sim_load_config(const char *source) {
    const BackplaneGuard guard;
    return ulvex::sim::LoadConfig(TheBackplane(), source) ? CONTROL_OK : CONTROL_BAD_ARGUMENT;
}

// The text is copied out while the guard is held, so the caller gets no pointer into the
// backplane's own state.
size_t ULVEX_SIM_CALL ulvex_sim_config_error(char *buffer, size_t size) {
    const BackplaneGuard guard;
    return ulvex::sim::CopyText(TheBackplane().PendingConfigError(), buffer, size);
}

} // extern "C"
