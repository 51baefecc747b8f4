// The control API's PWM module part (ulvex_sim.h).
#include "backplane.h"
#include "control_status.h"
#include "pwm_module.h"
#include "ulvex_sim.h"

using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::ModuleAs;
using ulvex::sim::PwmModule;

extern "C" {

int ULVEX_SIM_CALL ulvex_sim_pwm_set_inputs(int32_t slot, uint8_t lines) {
    PwmModule *pwm = ModuleAs<PwmModule>(slot);
    if (pwm == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    pwm->SetInputs(lines);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_pwm_fail_select(int32_t slot, int32_t count) {
    PwmModule *pwm = ModuleAs<PwmModule>(slot);
    // PwmModule::Read treats negative counts alike, so -1 is kept as the one spelling of endless
    // failure.
    if (pwm == nullptr || count < -1) {
        return CONTROL_BAD_ARGUMENT;
    }
    pwm->FailSelect(count);
    return CONTROL_OK;
}

} // extern "C"
