// Continuous or burst output, burst length, start and stop of one channel.
#include "commit_channel.h"
#include "kov_Varnel.h"
#include "module_check.h"
#include "pwm_registers.h"
#include "slot_lock.h"

namespace {

using kov::pwm::PwmChannelState;
using kov::pwm::SetAndCommit;

constexpr uint32_t FIRST_BURST_COUNT = 1;

} // namespace

extern "C" {

int16_t KOV_CALL kov_Varnel_SetBurstCount(int32_t slot, int32_t channel, uint32_t count) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmModule(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    return kov::ToResult16(
        SetAndCommit(slot, channel, &PwmChannelState::burstCount, count, kov::pwm::COMMIT_BURST));
}

int16_t KOV_CALL kov_Varnel_SetPWMCountMode(int32_t slot, int32_t channel, int32_t mode) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmModule(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    kov::pwm::PwmChannelState &entry = kov::pwm::ChannelEntry(slot, channel);
    // Not validated: the low 8 bits are stored, while only a mode of exactly
    // 1 resets the burst (257 stores 1 and writes no burst count).
    entry.countMode = static_cast<uint8_t>(static_cast<uint32_t>(mode) & 0xFFu);
    if (mode == kov::pwm::COUNT_MODE_BURST) {
        const int32_t burst = SetAndCommit(slot, channel, &PwmChannelState::burstCount,
                                           FIRST_BURST_COUNT, kov::pwm::COMMIT_BURST);
        if (burst != kov::STATUS_OK) {
            return kov::ToResult16(burst);
        }
    }
    return kov::ToResult16(kov::pwm::CommitChannel(slot, channel, entry, kov::pwm::COMMIT_CONFIG));
}

int16_t KOV_CALL kov_Varnel_PWMStart(int32_t slot, int32_t channel) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmModule(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    if (SetAndCommit(slot, channel, &PwmChannelState::enable, kov::pwm::CHANNEL_ENABLED,
                     kov::pwm::COMMIT_CONFIG) != kov::STATUS_OK) {
        return kov::ToResult16(kov::pwm::OPERATION_FAILED);
    }
    return kov::ToResult16(kov::pwm::CommitChannel(
        slot, channel, kov::pwm::ChannelEntry(slot, channel), kov::pwm::COMMIT_START));
}

int16_t KOV_CALL kov_Varnel_PWMStop(int32_t slot, int32_t channel) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmModule(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    // The channel stops on the enable bit's fall. The bit goes back up at
    // once, whatever the first write's fate, so the channel is left enabled
    // for its next start and every later configuration write carries enable.
    const int32_t stopped = SetAndCommit(slot, channel, &PwmChannelState::enable,
                                         kov::pwm::CHANNEL_DISABLED, kov::pwm::COMMIT_CONFIG);
    (void)SetAndCommit(slot, channel, &PwmChannelState::enable, kov::pwm::CHANNEL_ENABLED,
                       kov::pwm::COMMIT_CONFIG);
    return kov::ToResult16(stopped);
}

} // extern "C"
