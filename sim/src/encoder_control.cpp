// The control API's encoder module part (ulvex_sim.h).
#include "backplane.h"
#include "control_status.h"
#include "encoder_module.h"
#include "ulvex_sim.h"

using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::EncoderAxis;
using ulvex::sim::EncoderModule;
using ulvex::sim::ModuleAs;

namespace {

// The axis of the encoder module in slot, or null if there is none.
EncoderAxis *AxisAt(int32_t slot, int32_t axis) {
    // The axis number is checked before Axis(), which indexes its array without a check of its
    // own. The pointer leads into the module's own array, so it must not outlive the module.
    EncoderModule *encoder = ModuleAs<EncoderModule>(slot);
    if (encoder == nullptr || !EncoderModule::ValidAxis(axis)) {
        return nullptr;
    }
    return &encoder->Axis(axis);
}

constexpr uint8_t ALL_LINES =
    ULVEX_SIM_ENCODER_LINE_FIRST | ULVEX_SIM_ENCODER_LINE_SECOND | ULVEX_SIM_ENCODER_LINE_INDEX;

} // namespace

extern "C" {

// Changes the running counter only: the latch, which LatchedByte reads, keeps its old value until
// the next Latch().
int ULVEX_SIM_CALL ulvex_sim_encoder_set_counter(int32_t slot, int32_t axis, uint32_t count) {
    EncoderAxis *target = AxisAt(slot, axis);
    if (target == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    target->SetCounter(count);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_encoder_get_counter(int32_t slot, int32_t axis, uint32_t *count) {
    const EncoderAxis *source = AxisAt(slot, axis);
    // Both checks come before the store, so a refused call leaves the caller's variable as it was.
    if (source == nullptr || count == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    *count = source->Counter();
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_encoder_set_lines(int32_t slot, int32_t axis, uint8_t lines) {
    EncoderAxis *target = AxisAt(slot, axis);
    // A bit outside the three lines refuses the whole call, with no line changed. An accepted
    // value replaces all three lines together.
    if (target == nullptr || (lines & ~ALL_LINES) != 0) {
        return CONTROL_BAD_ARGUMENT;
    }
    target->SetLines(lines);
    return CONTROL_OK;
}

} // extern "C"
