// Arming channels for the module's hardware trigger. A channel's mode is a
// pair of bits, one in register 3 (mode 1) and one in register 4 (mode 2),
// held only by the module.
#include "channel_bits.h"
#include "commit_channel.h"
#include "kov_Varnel.h"
#include "module_check.h"
#include "pwm_registers.h"
#include "slot_lock.h"

namespace {

constexpr int32_t TRIGGER_OFF = KOV_VARNEL_TRIGGER_OFF;
constexpr int32_t TRIGGER_MODE1 = KOV_VARNEL_TRIGGER_MODE1;
constexpr int32_t TRIGGER_MODE2 = KOV_VARNEL_TRIGGER_MODE2;
// Both bits set: no mode can produce it, so it is reported as invalid.
constexpr int32_t TRIGGER_INVALID = -1;

} // namespace

extern "C" {

int16_t KOV_CALL kov_Varnel_SetHardwareTrigChannel(int32_t slot, int32_t channel, int32_t mode) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmModule(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    if (mode != TRIGGER_OFF && mode != TRIGGER_MODE1 && mode != TRIGGER_MODE2) {
        return kov::ToResult16(kov::pwm::OPERATION_FAILED);
    }
    if (mode != TRIGGER_OFF) {
        // Arming enables the channel as well; its bits change even when this
        // write is not confirmed.
        (void)kov::pwm::SetAndCommit(slot, channel, &kov::pwm::PwmChannelState::enable,
                                     kov::pwm::CHANNEL_ENABLED, kov::pwm::COMMIT_CONFIG);
    }
    kov::pwm::WriteChannelBit(slot, kov::pwm::REG_TRIGGER_MODE1, channel, mode == TRIGGER_MODE1);
    kov::pwm::WriteChannelBit(slot, kov::pwm::REG_TRIGGER_MODE2, channel, mode == TRIGGER_MODE2);
    return kov::STATUS_OK;
}

int16_t KOV_CALL kov_Varnel_GetHardwareTrigChannel(int32_t slot, int32_t channel, int32_t *mode) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmModule(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    const bool mode1 = kov::pwm::ReadChannelBit(slot, kov::pwm::REG_TRIGGER_MODE1, channel);
    const bool mode2 = kov::pwm::ReadChannelBit(slot, kov::pwm::REG_TRIGGER_MODE2, channel);
    int32_t armed = TRIGGER_OFF;
    if (mode1 && mode2) {
        armed = TRIGGER_INVALID;
    } else if (mode1) {
        armed = TRIGGER_MODE1;
    } else if (mode2) {
        armed = TRIGGER_MODE2;
    }
    if (mode != nullptr) {
        *mode = armed;
    }
    return kov::ToResult16(armed == TRIGGER_INVALID ? kov::pwm::OPERATION_FAILED : kov::STATUS_OK);
}

} // extern "C"
