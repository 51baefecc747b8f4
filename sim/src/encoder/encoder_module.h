// The 3-axis encoder counter module as the driver sees it through its registers.
//
// Register 0 identifies the module, register 16 holds its firmware version,
// and axis n owns the five registers 5n+1 to 5n+5: its control and status
// byte, then its latched counter, bits 0-7 first. The module keeps the state
// of each axis in one EncoderAxis; decoding a register index into an axis and
// one of its registers is kept apart from what the axis does with the access.
// Its signals are in the scope slot<N>_encoder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "encoder_axis.h"
#include "module.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

class EncoderModule final : public Module {
  public:
    static constexpr int32_t KIND = ULVEX_SIM_ENCODER;
    static constexpr int32_t AXIS_COUNT = ULVEX_SIM_ENCODER_AXIS_COUNT;

    int32_t Kind() const override { return KIND; }
    uint8_t Read(uint32_t reg) override;
    void Write(uint32_t reg, uint32_t value) override;
    void SetFirmwareVersion(uint8_t version) override { firmwareVersion_ = version; }
    void Attach(Timeline &timeline, int32_t slot) override;
    void RunEvents() override;
    // While nothing watches an axis's edges, its move schedules none: the
    // axis catches up with the clock at the end of each advance instead.
    void BeginAdvance() override { Reschedule(); }
    void EndAdvance() override;

    static bool ValidAxis(int32_t axis) { return axis >= 0 && axis < AXIS_COUNT; }
    // axis must be valid.
    EncoderAxis &Axis(int32_t axis) { return axes_[static_cast<std::size_t>(axis)]; }
    // Starts a move of axis (EncoderAxis::Move); axis must be valid.
    void Move(int32_t axis, int32_t steps, uint32_t rate);

  private:
    // Saves and loads the whole state of a session (session_state.cpp).
    friend class SessionCodec;
    // Which of an axis's five registers an index addresses.
    enum class AxisRegisterKind { Control, Counter };
    struct AxisRegister {
        int32_t axis;
        AxisRegisterKind kind;
        uint32_t counterByte; // 0 to 3 for Counter
    };
    static std::optional<AxisRegister> DecodeAxisRegister(uint32_t reg);
    // Schedules the earliest next edge of the axes' moves.
    void Reschedule();

    uint8_t firmwareVersion_ = 1;
    std::array<EncoderAxis, AXIS_COUNT> axes_{};
    Timeline *timeline_ = nullptr;
    int32_t slot_ = 0;
};

} // namespace ulvex::sim
