// The check every module operation runs before it touches a module: slot
// range, identification byte, (encoder only) platform slot limit, then the
// channel or axis range, in that order. Each module's register map gives its
// parameters (pwm_registers.h, encoder_registers.h).
#pragma once

#include <cstdint>

#include "port_io.h"
#include "slot_address.h"
#include "status.h"

namespace kov {

// Every module answers its identification byte here.
inline constexpr RegisterIndex REG_IDENTIFICATION{0};

struct ModuleCheckParams {
    uint8_t moduleId;
    int32_t highestUnit;        // highest channel or axis number
    int32_t (*slotLimit)(void); // null: the platform's slot limit is not asked
};

// Returns 0, ERR_SLOT, ERR_MODULE_ID or ERR_CHANNEL. Keeps no state: every
// run reads register 0 again (and queries the slot limit again). Inline, so
// each library's parameters fold into its checks.
inline int32_t CheckModule(const ModuleCheckParams &params, int32_t slot, int32_t unit) {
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
