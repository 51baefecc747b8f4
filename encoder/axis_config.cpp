#include "axis_config.h"

#include "encoder_registers.h"
#include "module_check.h"
#include "port_io.h"
#include "status.h"

namespace kov::encoder {

constinit std::array<AxisConfig, AXIS_ENTRY_COUNT> AxisConfigTable{};

const char EncoderModeNames[ENCODER_MODE_COUNT][KOV_OSTRIN_MODE_NAME_SIZE] = KOV_OSTRIN_MODE_NAMES;

int32_t ReadAxisControl(int32_t slot, int32_t axis, uint8_t &byte) {
    const int32_t status = CheckEncoderModule(slot, axis);
    if (status != STATUS_OK) {
        return status;
    }
    byte = ReadRegister(slot, AxisControlRegister(axis));
    return STATUS_OK;
}

int32_t ResetCounter(int32_t slot, int32_t axis) {
    uint8_t control = 0;
    const int32_t status = ReadAxisControl(slot, axis, control);
    if (status != STATUS_OK) {
        return status;
    }
    // Writing back the mode and XOR bits the module holds leaves the
    // configuration as it is; the write itself resets the counter.
    WriteRegister(slot, AxisControlRegister(axis), control & CONTROL_CONFIG_BITS);
    return STATUS_OK;
}

int32_t WriteAxisConfig(int32_t slot, int32_t axis, const AxisConfig *config) {
    const int32_t status = CheckEncoderModule(slot, axis);
    if (status != STATUS_OK) {
        return status;
    }
    // This write already resets the counter. The reset after it stays all
    // the same: a set's bus sequence is promised access for access, as
    // programs on the controller were proven against it, so the module
    // check runs again and the configuration goes back as the module
    // reports it. Should that check fail, the module no longer answers as
    // an encoder module after the write, so its status is passed on rather
    // than success.
    WriteRegister(slot, AxisControlRegister(axis), ControlByte(*config));
    return ResetCounter(slot, axis);
}

} // namespace kov::encoder
