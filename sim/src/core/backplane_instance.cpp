/*
 * Builds the backplane on the first call and configures it before returning it.
 */
#include "backplane_instance.h"

#include "sim_config.h"

namespace ulvex::sim {

Backplane &StartBackplane() {
    static Backplane instance;
    (void)ApplyStartupConfig(instance);
    return instance;
}

} // namespace ulvex::sim
