// One axis of the simulated encoder module: its configuration bits, its three
// input lines, its counter and latch, and the move that drives its lines.
//
// The lines the module sees are the driven ones (set directly, or by a move)
// with any stuck line forced to its level; every change of what the module
// sees is counted by the axis's mode (encoder_rules.h). Once attached to the
// timeline the axis shows its lines and counter as signals.
#pragma once

#include <cstdint>
#include <string>

#include "encoder_motion.h"
#include "encoder_register_map.h"
#include "module.h"
#include "timeline.h"

namespace ulvex::sim {

class EncoderAxis {
  public:
    // Names the axis's signals axis<n>_first, _second, _index and _count in
    // scope, and shows their present values.
    void Attach(Timeline &timeline, const std::string &scope, int32_t slot, int32_t axis);

    // Control and status byte: configuration bits 0-2, line states in bits 3-5.
    // Inline, as LatchedByte: every read of an axis's registers comes here.
    uint8_t ReadControl() const {
        return static_cast<uint8_t>(config_ | (Seen() << encoder_map::LINES_SHIFT));
    }
    // Keeps the configuration bits; like the hardware, any write of the
    // control register resets the counter.
    void WriteControl(uint32_t value);
    void Latch() { latch_ = counter_; }
    // byte 0 to 3 of the latch, bits 0-7 first.
    uint8_t LatchedByte(uint32_t byte) const { return Low8(latch_ >> (8 * byte)); }

    uint32_t Counter() const { return counter_; }
    void SetCounter(uint32_t count);
    // The driven levels of the lines, ULVEX_SIM_ENCODER_LINE_* bits.
    void SetLines(uint8_t lines) { Drive(lines); }
    uint8_t Driven() const { return driven_; }
    // Holds the lines in mask at their bits in levels, whatever drives them;
    // the other lines follow their drive again.
    void StickLines(uint8_t mask, uint8_t levels);

    // Starts a move of steps (0 stops) at rate steps per second from now, in
    // place of any move still running.
    void Move(int32_t steps, uint32_t rate);
    uint64_t NextEvent() const { return motion_.NextEdgeTime(); }
    // Makes the move's edges due by now.
    void RunEvents(uint64_t now);
    // Whether the move's edges may be made as a run at once (CatchUp): the
    // axis is on a timeline where nothing watches its signals change, and
    // no line is stuck. Inline: every edge event asks it of each axis.
    bool CountsWithoutEdges() const {
        return timeline_ != nullptr && stuckMask_ == 0 && !timeline_->ChangesWatched();
    }
    // Makes the move's edges due by now together: the same count, lines and
    // move state as RunEvents, at a cost that does not grow with their number.
    void CatchUp(uint64_t now);

  private:
    // Saves and loads the whole state of a session (session_state.cpp).
    friend class SessionCodec;
    encoder_rules::Mode Mode() const;
    uint8_t Seen() const {
        return static_cast<uint8_t>((driven_ & ~stuckMask_) | (stuckLevels_ & stuckMask_));
    }
    void Drive(uint8_t lines);
    // Counts a change of the seen lines and shows the new state.
    void Update(uint8_t seenBefore);
    void Show();

    uint8_t config_ = 0;
    uint8_t driven_ = 0;
    uint8_t stuckMask_ = 0;
    uint8_t stuckLevels_ = 0;
    uint32_t counter_ = 0;
    uint32_t latch_ = 0;
    EncoderMotion motion_;

    struct Signals {
        SignalId first;
        SignalId second;
        SignalId index;
        SignalId count;
    };
    Timeline *timeline_ = nullptr;
    Signals signals_{};
};

} // namespace ulvex::sim
