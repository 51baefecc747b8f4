// The sync group: channels that registers 6 and 5 start and stop together.
// Membership lives only in the module's register 2.
#include "channel_bits.h"
#include "commit_channel.h"
#include "kov_Varnel.h"
#include "module_check.h"
#include "port_io.h"
#include "pwm_registers.h"
#include "slot_lock.h"

extern "C" {

int16_t KOV_CALL kov_Varnel_SetSyncChannel(int32_t slot, int32_t channel, int32_t flag) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmModule(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    if (flag == 0) {
        // Leaving the group keeps the channel's enable as it is.
        kov::pwm::WriteChannelBit(slot, kov::pwm::REG_SYNC_GROUP, channel, false);
        return kov::STATUS_OK;
    }
    // Any non-zero flag enables: stored as given, a flag of 2 would land on
    // the count-mode bit and 256 would store 0.
    // The channel joins the group even when this write is not confirmed.
    (void)kov::pwm::SetAndCommit(slot, channel, &kov::pwm::PwmChannelState::enable,
                                 kov::pwm::CHANNEL_ENABLED, kov::pwm::COMMIT_CONFIG);
    kov::pwm::WriteChannelBit(slot, kov::pwm::REG_SYNC_GROUP, channel, true);
    return kov::STATUS_OK;
}

int16_t KOV_CALL kov_Varnel_GetSyncChannel(int32_t slot, int32_t *flags) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmSlot(slot);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    const uint8_t group = kov::ReadRegister(slot, kov::pwm::REG_SYNC_GROUP);
    if (flags != nullptr) {
        kov::pwm::SpreadBits(group, kov::pwm::CHANNEL_COUNT, flags);
    }
    return kov::STATUS_OK;
}

int16_t KOV_CALL kov_Varnel_SyncStart(int32_t slot) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmSlot(slot);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    kov::WriteRegister(slot, kov::pwm::REG_SYNC_START, kov::pwm::SYNC_COMMAND);
    return kov::STATUS_OK;
}

int16_t KOV_CALL kov_Varnel_SyncStop(int32_t slot) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmSlot(slot);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    kov::WriteRegister(slot, kov::pwm::REG_SYNC_STOP, kov::pwm::SYNC_COMMAND);
    return kov::STATUS_OK;
}

} // extern "C"
