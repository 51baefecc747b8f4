/*
 * Routes register accesses to the three axes and drives their moves from the timeline. Each axis
 * is served in one of two ways, asked afresh every time: edge by edge through scheduled events, or
 * by catching up with the clock in one go. Moves, events and the start of an advance all end in
 * Reschedule, which keeps the module's single timeline entry at the earliest edge still needing an
 * event.
 */
#include "encoder_module.h"

#include <algorithm>
#include <string>

#include "encoder_register_map.h"

namespace ulvex::sim {

namespace {
using namespace encoder_map;
static_assert(encoder_map::AXIS_COUNT == static_cast<uint32_t>(EncoderModule::AXIS_COUNT));
} // namespace

void EncoderModule::Attach(Timeline &timeline, int32_t slot) {
    timeline_ = &timeline;
    slot_ = slot;
    const std::string scope = "slot" + std::to_string(slot) + "_encoder";
    for (int32_t axis = 0; axis < AXIS_COUNT; ++axis) {
        Axis(axis).Attach(timeline, scope, slot, axis);
    }
}

void EncoderModule::Move(int32_t axis, int32_t steps, uint32_t rate) {
    Axis(axis).Move(steps, rate);
    // The new move replaces the axis's old one, so the time scheduled before may no longer be
    // right.
    Reschedule();
}

void EncoderModule::RunEvents() {
    const uint64_t now = timeline_->Now();
    for (EncoderAxis &axis : axes_) {
        if (axis.CountsWithoutEdges()) {
            axis.CatchUp(now);
        } else {
            axis.RunEvents(now);
        }
    }
    // Comes after the edges are made, as their next edge times have only now moved past this
    // instant.
    Reschedule();
}

void EncoderModule::EndAdvance() {
    const uint64_t now = timeline_->Now();
    for (EncoderAxis &axis : axes_) {
        // The other axes have had their edges made by events, so only those left out of the
        // schedule need bringing up to date.
        if (axis.CountsWithoutEdges()) {
            axis.CatchUp(now);
        }
    }
}

void EncoderModule::Reschedule() {
    if (timeline_ == nullptr) {
        return;
    }
    // Stays NEVER when no axis needs events, whether its move is done or it catches up instead.
    uint64_t next = NEVER;
    for (const EncoderAxis &axis : axes_) {
        if (!axis.CountsWithoutEdges()) {
            next = std::min(next, axis.NextEvent());
        }
    }
    timeline_->Schedule(slot_, next);
}

std::optional<EncoderModule::AxisRegister> EncoderModule::DecodeAxisRegister(uint32_t reg) {
    constexpr uint32_t end = FIRST_AXIS_REGISTER + REGISTERS_PER_AXIS * AXIS_COUNT;
    if (reg < FIRST_AXIS_REGISTER || reg >= end) {
        return std::nullopt;
    }
    // Register 8, for example, is 7 past the first: axis 7 / 5 = 1, offset 7 % 5 = 2, hence
    // counter byte 1, bits 8-15 of the latch.
    const uint32_t axis = (reg - FIRST_AXIS_REGISTER) / REGISTERS_PER_AXIS;
    const uint32_t offset = (reg - FIRST_AXIS_REGISTER) % REGISTERS_PER_AXIS;
    if (offset == CONTROL_OFFSET) {
        return AxisRegister{static_cast<int32_t>(axis), AxisRegisterKind::Control, 0};
    }
    return AxisRegister{static_cast<int32_t>(axis), AxisRegisterKind::Counter,
                        offset - COUNTER_OFFSET};
}

uint8_t EncoderModule::Read(uint32_t reg) {
    if (const auto where = DecodeAxisRegister(reg)) {
        const EncoderAxis &axis = Axis(where->axis);
        // Counter bytes come from the latch, so the four reads belong to one count even while the
        // axis moves.
        return where->kind == AxisRegisterKind::Control ? axis.ReadControl()
                                                        : axis.LatchedByte(where->counterByte);
    }
    switch (reg) {
    case REG_ID:
        return MODULE_ID;
    case REG_FIRMWARE:
        return firmwareVersion_;
    default:
        return UNREAD;
    }
}

void EncoderModule::Write(uint32_t reg, uint32_t value) {
    const auto where = DecodeAxisRegister(reg);
    if (!where) {
        return;
    }
    EncoderAxis &axis = Axis(where->axis);
    if (where->kind == AxisRegisterKind::Control) {
        // Takes effect at once and also resets the axis's count to 0.
        axis.WriteControl(value);
    } else if (where->counterByte == 0) {
        // Register 15, which the driver's Init writes, is one of the three
        // that ignore writes.
        axis.Latch();
    }
}

} // namespace ulvex::sim
