// A library that stands beside the simulated backplane: entries shaped as
// _kov_outp that do nothing, and one that does nothing while holding the
// backplane's own lock. The port access's cost is measured against them,
// through the same kind of library boundary.
#include <cstdint>

#include "backplane_lock.h"

#define NULL_ENTRY_API extern "C" __attribute__((visibility("default")))

NULL_ENTRY_API int32_t null_entry_outp(uint32_t address, uint32_t value) {
    (void)address;
    (void)value;
    return 0;
}

NULL_ENTRY_API int32_t null_entry_locked_outp(uint32_t address, uint32_t value) {
    const ulvex::sim::BackplaneGuard guard;
    (void)address;
    (void)value;
    return 0;
}
