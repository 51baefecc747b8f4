// The platform SDK's port entries, answered by the simulated backplane.
#include <cstdint>

#include "ulvex_sim.h"

// Declared where the drivers import them, with this library's linkage.
#define KOV_SDK_ENTRY ULVEX_SIM_API
#include "sdk_imports.h"

#include "backplane_instance.h"
#include "backplane_lock.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::TheBackplane;

extern "C" {

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the SDK's names.
ULVEX_SIM_API int32_t ULVEX_SIM_CALL _kov_inp(uint32_t address) {
    const BackplaneGuard guard;
    return TheBackplane().PortRead(address);
}

ULVEX_SIM_API int32_t ULVEX_SIM_CALL _kov_outp(uint32_t address, uint32_t value) {
    const BackplaneGuard guard;
    TheBackplane().PortWrite(address, value);
    return 0;
}

ULVEX_SIM_API int32_t ULVEX_SIM_CALL _kov_slot_limit(void) {
    const BackplaneGuard guard;
    return TheBackplane().SlotLimitQuery();
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

} // extern "C"
