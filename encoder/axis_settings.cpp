// Setting and reading an axis's counting mode and XOR bit. Both follow one
// pattern over one control byte, so each export names its field and shares
// the steps.
#include "axis_config.h"
#include "axis_control.h"
#include "encoder_mode.h"
#include "encoder_registers.h"
#include "encoder_status.h"
#include "kov_Ostrin.h"
#include "module_check.h"
#include "slot_lock.h"
#include "status.h"

namespace {

using kov::encoder::AxisConfig;

// One field of the control byte and its cache entry.
struct AxisField {
    uint8_t AxisConfig::*cached;
    int32_t lowestSet; // range a set accepts
    int32_t highestSet;
    unsigned shift; // position in the control byte
    uint8_t mask;
};

// Stop is never set directly; it is only read back from the module.
constexpr AxisField MODE_FIELD = {
    &AxisConfig::mode, kov::encoder::ENCODER_MODE_CW_CCW, kov::encoder::ENCODER_MODE_AB_PHASE,
    kov::encoder::CONTROL_MODE_SHIFT, kov::encoder::CONTROL_MODE_MASK};
constexpr AxisField XOR_FIELD = {&AxisConfig::xorInvert, 0, 1, kov::encoder::CONTROL_XOR_SHIFT,
                                 kov::encoder::CONTROL_XOR_MASK};

int32_t SetField(const AxisField &field, int32_t slot, int32_t axis, int32_t value) {
    const int32_t status = kov::CheckEncoderModule(slot, axis);
    if (status != kov::STATUS_OK) {
        return status;
    }
    if (value < field.lowestSet || value > field.highestSet) {
        return kov::encoder::ERR_VALUE;
    }
    // Stored first: the write below sends it with the other field's cached value.
    AxisConfig &entry = kov::encoder::AxisEntry(slot, axis);
    entry.*field.cached = static_cast<uint8_t>(value);
    return kov::encoder::WriteAxisConfig(slot, axis, &entry);
}

int32_t GetField(const AxisField &field, int32_t slot, int32_t axis, int32_t *out) {
    uint8_t control = 0;
    const int32_t status = kov::encoder::ReadAxisControl(slot, axis, control);
    if (status != kov::STATUS_OK) {
        return status;
    }
    const auto value = static_cast<uint8_t>((control >> field.shift) & field.mask);
    kov::encoder::AxisEntry(slot, axis).*field.cached = value;
    if (out != nullptr) {
        *out = value;
    }
    return kov::STATUS_OK;
}

} // namespace

extern "C" {

int32_t KOV_CALL kov_Ostrin_SetMode(int32_t slot, int32_t axis, int32_t mode) {
    const kov::SlotGuard guard(slot);
    return SetField(MODE_FIELD, slot, axis, mode);
}

int32_t KOV_CALL kov_Ostrin_GetMode(int32_t slot, int32_t axis, int32_t *mode) {
    const kov::SlotGuard guard(slot);
    return GetField(MODE_FIELD, slot, axis, mode);
}

int32_t KOV_CALL kov_Ostrin_SetXOR(int32_t slot, int32_t axis, int32_t value) {
    const kov::SlotGuard guard(slot);
    return SetField(XOR_FIELD, slot, axis, value);
}

int32_t KOV_CALL kov_Ostrin_GetXOR(int32_t slot, int32_t axis, int32_t *value) {
    const kov::SlotGuard guard(slot);
    return GetField(XOR_FIELD, slot, axis, value);
}

} // extern "C"
