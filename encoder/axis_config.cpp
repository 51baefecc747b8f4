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
    // This write already resets the counter. The reset after it is part of
    // the fixed bus sequence of a set: it runs the module check again and
    // writes the configuration back as the module reports it. Should that
    // check fail, the module no longer answers as an encoder module after
    // the write, so its status is passed on rather than success.
    WriteRegister(slot, AxisControlRegister(axis), ControlByte(*config));
    return ResetCounter(slot, axis);
}

} // namespace kov::encoder
