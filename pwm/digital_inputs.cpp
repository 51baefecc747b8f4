/*
 * Samples the module's digital inputs once under the slot's lock and hands out that sample in two
 * forms, so number and flags agree.
 */
#include "channel_bits.h"
#include "kov_Varnel.h"
#include "module_check.h"
#include "port_io.h"
#include "pwm_registers.h"
#include "slot_lock.h"
#include "status.h"

extern "C" int16_t KOV_CALL kov_Varnel_GetDI(int32_t slot, int32_t *value, int32_t *inputs) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmSlot(slot);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    // The module reports an active input as a 0 bit.
    const uint32_t lines =
        ~static_cast<uint32_t>(kov::ReadRegister(slot, kov::pwm::REG_DIGITAL_INPUTS)) & 0xFFu;
    if (value != nullptr) {
        *value = static_cast<int32_t>(lines);
    }
    if (inputs != nullptr) {
        kov::pwm::SpreadBits(lines, kov::pwm::CHANNEL_COUNT, inputs);
    }
    return kov::STATUS_OK;
}
