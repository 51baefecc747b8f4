// Period and duty cycle of one channel. The arithmetic is the timing plan's
// (pwm_timing.h); this stores what it plans and writes it out. Neither
// starts nor stops the channel.
#include "commit_channel.h"
#include "kov_Varnel.h"
#include "module_check.h"
#include "pwm_registers.h"
#include "pwm_timing.h"
#include "slot_lock.h"

namespace {

using kov::pwm::TimingPlan;

int16_t ApplyPlan(int32_t slot, int32_t channel, const TimingPlan &plan) {
    if (plan.status != kov::pwm::TIMING_OK) {
        return kov::ToResult16(plan.status);
    }
    kov::pwm::PwmChannelState &entry = kov::pwm::ChannelEntry(slot, channel);
    entry.prescaler = plan.prescaler;
    entry.lowCount = plan.lowCount;
    entry.highCount = plan.highCount;
    // The configuration byte with the new prescaler goes before the counts,
    // though a running channel may then run one period with the new
    // prescaler and the old counts. The order stays: the drivers promise
    // their bus sequence access for access, not only its outcome, because
    // programs on the controller were proven against it and how the module
    // answers another order is not known.
    const int32_t status = kov::pwm::CommitChannel(slot, channel, entry, kov::pwm::COMMIT_CONFIG);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    return kov::ToResult16(kov::pwm::CommitChannel(slot, channel, entry, kov::pwm::COMMIT_COUNTS));
}

// The frequency forms check the module before they plan; a plan they refuse
// (zero frequency, duty out of range) then touches nothing more.
template <typename Value>
int16_t CheckAndApply(int32_t slot, int32_t channel, TimingPlan (*plan)(Value, Value),
                      Value frequency, Value duty) {
    const int32_t status = kov::CheckPwmModule(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    return ApplyPlan(slot, channel, plan(frequency, duty));
}

} // namespace

extern "C" {

int16_t KOV_CALL kov_Varnel_SetPWMDutyCount(int32_t slot, int32_t channel, uint32_t high,
                                            uint32_t low) {
    const kov::SlotGuard guard(slot);
    // No module check of its own: the first commit makes it, after the store.
    const int32_t status = kov::pwm::CheckChannelRange(slot, channel);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    return ApplyPlan(slot, channel, kov::pwm::PlanDutyCount(high, low));
}

int16_t KOV_CALL kov_Varnel_SetPWMDuty(int32_t slot, int32_t channel, uint32_t frequency,
                                       uint32_t duty) {
    const kov::SlotGuard guard(slot);
    return CheckAndApply(slot, channel, &kov::pwm::PlanDuty, frequency, duty);
}

int16_t KOV_CALL kov_Varnel_SetPWMDutyDeci(int32_t slot, int32_t channel, uint32_t frequency,
                                           uint32_t duty) {
    const kov::SlotGuard guard(slot);
    return CheckAndApply(slot, channel, &kov::pwm::PlanDutyDeci, frequency, duty);
}

int16_t KOV_CALL kov_Varnel_SetPWMDutyFloat(int32_t slot, int32_t channel, float frequency,
                                            float duty) {
    const kov::SlotGuard guard(slot);
    return CheckAndApply(slot, channel, &kov::pwm::PlanDutyFloat, frequency, duty);
}

} // extern "C"
