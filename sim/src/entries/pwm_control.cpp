// The control API's PWM module part (ulvex_sim.h).
#include "backplane_instance.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "pwm_module.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::ModuleAs;
using ulvex::sim::PwmChannel;
using ulvex::sim::PwmModule;
using ulvex::sim::PwmModuleRegisters;

extern "C" {

// No value of lines is refused, unlike the encoder's call, which accepts its three line bits only.
int ULVEX_SIM_CALL ulvex_sim_pwm_set_inputs(int32_t slot, uint8_t lines) {
    const BackplaneGuard guard;
    PwmModule *pwm = ModuleAs<PwmModule>(slot);
    if (pwm == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    pwm->SetInputs(lines);
    return CONTROL_OK;
}

// The input lines and the error status share the return value, so a caller must test for
// CONTROL_BAD_ARGUMENT before using it as lines.
int32_t ULVEX_SIM_CALL ulvex_sim_pwm_get_inputs(int32_t slot) {
    const BackplaneGuard guard;
    const PwmModule *pwm = ModuleAs<PwmModule>(slot);
    return pwm == nullptr ? CONTROL_BAD_ARGUMENT : pwm->Inputs();
}

int ULVEX_SIM_CALL ulvex_sim_pwm_set_trigger(int32_t slot, uint8_t level) {
    const BackplaneGuard guard;
    PwmModule *pwm = ModuleAs<PwmModule>(slot);
    if (pwm == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    // Anything but 0 counts as high, so 2 does the same as 1.
    pwm->SetTrigger(level != 0);
    return CONTROL_OK;
}

int32_t ULVEX_SIM_CALL ulvex_sim_pwm_output(int32_t slot, int32_t channel) {
    const BackplaneGuard guard;
    const PwmModule *pwm = ModuleAs<PwmModule>(slot);
    // The channel is checked before Output() is called with it; the level then shares the return
    // value with the error status.
    if (pwm == nullptr || !PwmModule::ValidChannel(channel)) {
        return CONTROL_BAD_ARGUMENT;
    }
    return pwm->Output(channel).Level();
}

int ULVEX_SIM_CALL ulvex_sim_pwm_set_zero_pair(int32_t slot, int32_t reading) {
    const BackplaneGuard guard;
    PwmModule *pwm = ModuleAs<PwmModule>(slot);
    // Just these two readings pass, which is why the choice below can take whatever is not FULL as
    // EMPTY. A third reading would need both places changed.
    if (pwm == nullptr ||
        (reading != ULVEX_SIM_ZERO_PAIR_EMPTY && reading != ULVEX_SIM_ZERO_PAIR_FULL)) {
        return CONTROL_BAD_ARGUMENT;
    }
    pwm->SetZeroPair(reading == ULVEX_SIM_ZERO_PAIR_FULL ? ulvex::sim::pwm_rules::ZeroPair::Full
                                                         : ulvex::sim::pwm_rules::ZeroPair::Empty);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_pwm_fail_select(int32_t slot, int32_t count) {
    const BackplaneGuard guard;
    PwmModule *pwm = ModuleAs<PwmModule>(slot);
    // -1 is the lowest count accepted; it goes to FailSelect unchanged, as do 0 and the positive
    // counts.
    if (pwm == nullptr || count < -1) {
        return CONTROL_BAD_ARGUMENT;
    }
    pwm->FailSelect(count);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_pwm_get_channel(int32_t slot, int32_t channel,
                                             ulvex_sim_pwm_channel *out) {
    const BackplaneGuard guard;
    const PwmModule *pwm = ModuleAs<PwmModule>(slot);
    // All three checks come before the store, so a refused call leaves the caller's structure
    // untouched.
    if (pwm == nullptr || !PwmModule::ValidChannel(channel) || out == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    // A reference to the module's own channel, read while the guard is held. The values below are
    // matched to the fields of ulvex_sim_pwm_channel by position, so a field added or moved there
    // must be added or moved here too.
    const PwmChannel &latched = pwm->Channel(channel);
    *out = ulvex_sim_pwm_channel{
        latched.highCount,   latched.lowCount, latched.burstCount,  latched.config,
        latched.Prescaler(), latched.Enable(), latched.CountMode(), latched.starts,
    };
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_pwm_get_masks(int32_t slot, ulvex_sim_pwm_masks *out) {
    const BackplaneGuard guard;
    const PwmModule *pwm = ModuleAs<PwmModule>(slot);
    if (pwm == nullptr || out == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    // Filled by position like the channel above: the order must stay that of ulvex_sim_pwm_masks,
    // or a mask could land in another's field without an error from the compiler.
    const PwmModuleRegisters &regs = pwm->Registers();
    *out = ulvex_sim_pwm_masks{regs.selection,    regs.syncMask,   regs.trigger1Mask,
                               regs.trigger2Mask, regs.syncStarts, regs.syncStops};
    return CONTROL_OK;
}

} // extern "C"
