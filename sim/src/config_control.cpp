// The control API's configuration part (ulvex_sim.h).
#include "backplane.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "sim_config.h"
#include "ulvex_sim.h"

using ulvex::sim::Backplane;
using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;

extern "C" {

// The guard spans the whole load, so no port access on another thread sees a half-applied
// configuration.
int ULVEX_SIM_CALL ulvex_sim_load_config(const char *source) {
    const BackplaneGuard guard;
    return ulvex::sim::LoadConfig(Backplane::Instance(), source) ? CONTROL_OK
                                                                 : CONTROL_BAD_ARGUMENT;
}

// Copying under the guard keeps a load on another thread from changing the text midway; the return
// value is CopyText's own.
size_t ULVEX_SIM_CALL ulvex_sim_config_error(char *buffer, size_t size) {
    const BackplaneGuard guard;
    return ulvex::sim::CopyText(Backplane::Instance().PendingConfigError(), buffer, size);
}

} // extern "C"
