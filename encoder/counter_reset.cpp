#include "counter_reset.h"

#include "axis_control.h"
#include "encoder_registers.h"
#include "kov_Ostrin.h"
#include "port_io.h"
#include "slot_lock.h"
#include "status.h"

namespace kov::encoder {

int32_t ResetCounter(int32_t slot, int32_t axis) {
    uint8_t control = 0;
    const int32_t status = ReadAxisControl(slot, axis, control);
    if (status != STATUS_OK) {
        return status;
    }
    // Any write of the control register resets the counter; writing back the
    // mode and XOR bits the module holds leaves the configuration as it is.
    WriteRegister(slot, AxisControlRegister(axis), control & CONTROL_CONFIG_BITS);
    return STATUS_OK;
}

} // namespace kov::encoder

extern "C" int32_t KOV_CALL kov_Ostrin_ResetEncoder(int32_t slot, int32_t axis) {
    const kov::SlotGuard guard(slot);
    return kov::encoder::ResetCounter(slot, axis);
}
