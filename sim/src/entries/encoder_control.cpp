// The control API's encoder module part (ulvex_sim.h).
#include "backplane_instance.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "encoder_module.h"
#include "encoder_rules.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::EncoderAxis;
using ulvex::sim::EncoderModule;
using ulvex::sim::EncoderMotion;
using ulvex::sim::ModuleAs;
using ulvex::sim::encoder_rules::ALL_LINES;
using ulvex::sim::encoder_rules::INDEX;

namespace {

// The axis of the encoder module in slot, or null if there is none.
EncoderAxis *AxisAt(int32_t slot, int32_t axis) {
    // Takes no guard itself: the caller must already hold one, and keep it for as long as it uses
    // the returned pointer.
    EncoderModule *encoder = ModuleAs<EncoderModule>(slot);
    if (encoder == nullptr || !EncoderModule::ValidAxis(axis)) {
        return nullptr;
    }
    return &encoder->Axis(axis);
}

bool OnlyLines(uint8_t bits) {
    return (bits & ~ALL_LINES) == 0;
}

} // namespace

extern "C" {

int ULVEX_SIM_CALL ulvex_sim_encoder_set_counter(int32_t slot, int32_t axis, uint32_t count) {
    const BackplaneGuard guard;
    EncoderAxis *target = AxisAt(slot, axis);
    if (target == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    target->SetCounter(count);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_encoder_get_counter(int32_t slot, int32_t axis, uint32_t *count) {
    const BackplaneGuard guard;
    const EncoderAxis *source = AxisAt(slot, axis);
    // The output pointer is checked along with the axis, before anything is written through it.
    if (source == nullptr || count == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    *count = source->Counter();
    return CONTROL_OK;
}

// Sets the three lines together, so a bit left out of lines is passed on as 0. To change the index
// line alone, use ulvex_sim_encoder_set_index.
int ULVEX_SIM_CALL ulvex_sim_encoder_set_lines(int32_t slot, int32_t axis, uint8_t lines) {
    const BackplaneGuard guard;
    EncoderAxis *target = AxisAt(slot, axis);
    if (target == nullptr || !OnlyLines(lines)) {
        return CONTROL_BAD_ARGUMENT;
    }
    target->SetLines(lines);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_encoder_set_index(int32_t slot, int32_t axis, int32_t level) {
    const BackplaneGuard guard;
    EncoderAxis *target = AxisAt(slot, axis);
    if (target == nullptr || (level != 0 && level != 1)) {
        return CONTROL_BAD_ARGUMENT;
    }
    // Only the index bit is replaced; the other two go back as Driven() gave them. With the first
    // and index lines driven, level 0 passes on the first line alone.
    const auto others = static_cast<uint8_t>(target->Driven() & ~INDEX);
    target->SetLines(level != 0 ? static_cast<uint8_t>(others | INDEX) : others);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_encoder_move(int32_t slot, int32_t axis, int32_t steps,
                                          uint32_t steps_per_second) {
    const BackplaneGuard guard;
    // Move belongs to the module and takes the axis by number, so AxisAt is not used and its two
    // checks are repeated here.
    EncoderModule *encoder = ModuleAs<EncoderModule>(slot);
    // EncoderMotion divides by a figure made from the rate, so 0 must be refused here, and the
    // upper limit keeps its edges per second within 32 bits. The steps are not limited: their sign
    // is the direction, and 0 is accepted.
    if (encoder == nullptr || !EncoderModule::ValidAxis(axis) || steps_per_second == 0 ||
        steps_per_second > EncoderMotion::MAX_RATE) {
        return CONTROL_BAD_ARGUMENT;
    }
    encoder->Move(axis, steps, steps_per_second);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_encoder_stick_lines(int32_t slot, int32_t axis, uint8_t mask,
                                                 uint8_t levels) {
    const BackplaneGuard guard;
    EncoderAxis *target = AxisAt(slot, axis);
    // A level may be given only for a line in mask: the first line as mask with both pulse lines
    // as levels is refused. As mask itself is limited to the three lines, levels needs no such
    // check of its own.
    if (target == nullptr || !OnlyLines(mask) || (levels & ~mask) != 0) {
        return CONTROL_BAD_ARGUMENT;
    }
    target->StickLines(mask, levels);
    return CONTROL_OK;
}

} // extern "C"
