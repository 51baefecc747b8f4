/*
 * Passes the slot limit query straight to the SDK, caching nothing.
 */
#include "port_io.h"
#include "sdk_imports.h"

namespace kov {

int32_t QuerySlotLimit() {
    return _kov_slot_limit();
}

} // namespace kov
