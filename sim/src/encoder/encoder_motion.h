// A move of one encoder axis over virtual time: a number of steps at a fixed
// rate, each step one or two edges on the axis's lines (encoder_rules.h).
#pragma once

#include <cstdint>

#include "encoder_rules.h"
#include "timeline.h"

namespace ulvex::sim {

class EncoderMotion {
  public:
    // Highest rate accepted: in every signal form each edge then falls on a
    // microsecond of its own.
    static constexpr uint32_t MAX_RATE = ULVEX_SIM_ENCODER_MAX_RATE;

    // No move.
    EncoderMotion() = default;
    // steps (not 0) at rate steps per second (1 to MAX_RATE) from start on.
    EncoderMotion(uint64_t start, int32_t steps, uint32_t rate, encoder_rules::Mode form);

    encoder_rules::Mode Form() const { return form_; }
    bool Up() const { return up_; }
    // When the next edge falls, or NEVER once the move is done. Edge k comes
    // ceil(k * 1e6 / (rate * edges per step)) us after the start, so the
    // last one ends the move ceil(|steps| * 1e6 / rate) us after it.
    uint64_t NextEdgeTime() const { return next_; }
    // Edges made so far, and how many of the move's edges fall at or before
    // time (an edge falls at the time NextEdgeTime() gives for it).
    uint64_t Made() const { return made_; }
    uint64_t EdgesBy(uint64_t time) const;
    // Counts the edges up to made (at least Made(), at most the move's) as
    // made, as that many TakeEdge() calls would, without their lines.
    void SkipTo(uint64_t made);
    // The lines after the next edge; the edge counts as made. Inline, with
    // StepEdgeTime: every simulated edge runs them.
    uint8_t TakeEdge(uint8_t lines) {
        ++made_;
        const uint8_t after = encoder_rules::MotionEdgeLines(form_, up_, made_, lines);
        StepEdgeTime();
        return after;
    }

  private:
    // How far (in us, or in edges) EdgesBy and SkipTo work from the next
    // edge in 32 bits: well beyond a read every millisecond at the top rate,
    // and (NEAR + 1) * 10^6 < 2^32.
    static constexpr uint32_t NEAR = 4000;
    static_assert((uint64_t{NEAR} + 1) * 1000000 < (uint64_t{1} << 32) &&
                  uint64_t{MAX_RATE} * 2 <= 1000000);

    // Saves and loads the whole state of a session (session_state.cpp).
    friend class SessionCodec;
    // Works out next_ for edge made_ + 1 from the last one's quotient and
    // remainder, without a division per edge.
    void StepEdgeTime() {
        if (made_ >= edges_) {
            next_ = NEVER;
            return;
        }
        // Both below edgesPerSecond_, so the sum fits and one subtraction reduces it.
        remainder_ += partStep_;
        quotient_ += wholeStep_;
        if (remainder_ >= edgesPerSecond_) {
            remainder_ -= edgesPerSecond_;
            ++quotient_;
        }
        const uint64_t offset = quotient_ + (remainder_ != 0 ? 1 : 0);
        // The clock itself stops short of NEVER.
        next_ = offset > NEVER - 1 - start_ ? NEVER - 1 : start_ + offset;
    }

    encoder_rules::Mode form_ = encoder_rules::Mode::AbPhase;
    bool up_ = true;
    uint64_t start_ = 0;
    uint64_t edges_ = 0;
    uint64_t made_ = 0;
    // k * 10^6 = quotient_ * edges per second + remainder_ for the next edge k.
    uint32_t edgesPerSecond_ = 1;
    uint32_t wholeStep_ = 0; // 10^6 / edges per second
    uint32_t partStep_ = 0;  // 10^6 % edges per second
    uint64_t quotient_ = 0;
    uint32_t remainder_ = 0;
    uint64_t next_ = NEVER;
};

} // namespace ulvex::sim
