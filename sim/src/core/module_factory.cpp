#include "module_factory.h"

#include "encoder_module.h"
#include "pwm_module.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

std::unique_ptr<Module> MakeModule(int32_t kind) {
    switch (kind) {
    case ULVEX_SIM_PWM:
        return std::make_unique<PwmModule>();
    case ULVEX_SIM_ENCODER:
        return std::make_unique<EncoderModule>();
    default:
        return nullptr;
    }
}

} // namespace ulvex::sim
