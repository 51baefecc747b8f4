// The 3-axis encoder counter module as the driver sees it through its registers.
//
// Register 0 identifies the module, register 16 holds its firmware version,
// and axis n owns the five registers 5n+1 to 5n+5: its control and status
// byte, then its latched counter, bits 0-7 first. The module keeps the state
// of each axis in one EncoderAxis; decoding a register index into an axis and
// one of its registers is kept apart from what the axis does with the access.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "module.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

// One axis: its configuration bits, input lines, counter and latch.
class EncoderAxis {
  public:
    // Control and status byte: configuration bits 0-2, line states in bits 3-5.
    uint8_t ReadControl() const;
    // Keeps the configuration bits; like the hardware, any write of the
    // control register resets the counter.
    void WriteControl(uint32_t value);
    void Latch() { latch_ = counter_; }
    // byte 0 to 3 of the latch, bits 0-7 first.
    uint8_t LatchedByte(uint32_t byte) const;

    uint32_t Counter() const { return counter_; }
    void SetCounter(uint32_t count) { counter_ = count; }
    // ULVEX_SIM_ENCODER_LINE_* bits.
    void SetLines(uint8_t lines) { lines_ = lines; }

  private:
    uint8_t config_ = 0;
    uint8_t lines_ = 0;
    uint32_t counter_ = 0;
    uint32_t latch_ = 0;
};

class EncoderModule final : public Module {
  public:
    static constexpr int32_t KIND = ULVEX_SIM_ENCODER;
    static constexpr int32_t AXIS_COUNT = ULVEX_SIM_ENCODER_AXIS_COUNT;

    int32_t Kind() const override { return KIND; }
    uint8_t Read(uint32_t reg) override;
    void Write(uint32_t reg, uint32_t value) override;
    void SetFirmwareVersion(uint8_t version) override { firmwareVersion_ = version; }

    static bool ValidAxis(int32_t axis) { return axis >= 0 && axis < AXIS_COUNT; }
    // axis must be valid.
    EncoderAxis &Axis(int32_t axis) { return axes_[static_cast<std::size_t>(axis)]; }

  private:
    // Which of an axis's five registers an index addresses.
    enum class AxisRegisterKind { Control, Counter };
    struct AxisRegister {
        int32_t axis;
        AxisRegisterKind kind;
        uint32_t counterByte; // 0 to 3 for Counter
    };
    static std::optional<AxisRegister> DecodeAxisRegister(uint32_t reg);

    uint8_t firmwareVersion_ = 1;
    std::array<EncoderAxis, AXIS_COUNT> axes_{};
};

} // namespace ulvex::sim
