#include "axis_config.h"
#include "counter_reset.h"
#include "encoder_registers.h"
#include "module_check.h"
#include "port_io.h"
#include "status.h"

namespace kov::encoder {

int32_t WriteAxisConfig(int32_t slot, int32_t axis, const AxisConfig *config) {
    const int32_t status = CheckEncoderModule(slot, axis);
    if (status != STATUS_OK) {
        return status;
    }
    WriteRegister(slot, AxisControlRegister(axis), ControlByte(*config));
    // The reset checks the module again. Should that fail, the counter was
    // not reset, so its status is passed on rather than reported as success.
    return ResetCounter(slot, axis);
}

} // namespace kov::encoder
