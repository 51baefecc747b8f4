#include "module_check.h"

#include "slot_address.h"
#include "status.h"

namespace kov {

int32_t CheckModule(const ModuleCheckParams &params, int32_t slot, int32_t unit) {
    if (slot < 0 || slot >= SLOT_COUNT) {
        return ERR_SLOT;
    }
    if (ReadRegister(slot, REG_IDENTIFICATION) != params.moduleId) {
        return ERR_MODULE_ID;
    }
    // The limit is asked only once the slot holds the right module, so an
    // empty slot above the limit reports ERR_MODULE_ID.
    if (params.slotLimit != nullptr && slot > params.slotLimit()) {
        return ERR_SLOT;
    }
    if (unit < 0 || unit > params.highestUnit) {
        return ERR_CHANNEL;
    }
    return STATUS_OK;
}

} // namespace kov
