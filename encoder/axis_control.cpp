/*
 * Puts the module check in front of the control register read, so callers such as ResetCounter can
 * stop on a non-zero status.
 */
#include "axis_control.h"

#include "encoder_registers.h"
#include "module_check.h"
#include "port_io.h"
#include "status.h"

namespace kov::encoder {

int32_t ReadAxisControl(int32_t slot, int32_t axis, uint8_t &byte) {
    const int32_t status = CheckEncoderModule(slot, axis);
    if (status != STATUS_OK) {
        return status;
    }
    // The register number relies on the axis range just checked: axis 2 gives 5*2+1 = 11.
    byte = ReadRegister(slot, AxisControlRegister(axis));
    return STATUS_OK;
}

} // namespace kov::encoder
