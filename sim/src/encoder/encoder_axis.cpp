/*
 * Turns driven and stuck line levels into a running count and mirrors the lines and count as
 * timeline signals. Drive and StickLines note the seen lines, change the state and hand the old
 * lines to Update, which counts the difference by the configured mode. A move's edges pass through
 * Drive one at a time in RunEvents, while CatchUp works out a whole run and stores its result
 * directly. Without a timeline the axis still counts but shows nothing.
 */
#include "encoder_axis.h"

#include "encoder_register_map.h"
#include "module.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

using encoder_map::CONFIG_BITS;
using encoder_map::MODE_BITS;
using encoder_map::MODE_SHIFT;
using encoder_map::XOR_BIT;
using encoder_rules::ALL_LINES;
using encoder_rules::FIRST;
using encoder_rules::INDEX;
using encoder_rules::SECOND;

namespace {
// The counter's width: its signal takes counter_ as it stands (SetFitting).
constexpr unsigned COUNT_WIDTH = 32;
static_assert(sizeof(uint32_t) * 8 == COUNT_WIDTH);
} // namespace

void EncoderAxis::Attach(Timeline &timeline, const std::string &scope, int32_t slot, int32_t axis) {
    timeline_ = &timeline;
    const std::string prefix = "axis" + std::to_string(axis) + "_";
    const auto tag = [slot, axis](int32_t signal) { return SignalTag{slot, signal, axis}; };
    signals_ = {
        timeline.AddSignal(scope, prefix + "first", 1, 0, tag(ULVEX_SIM_SIGNAL_ENCODER_FIRST)),
        timeline.AddSignal(scope, prefix + "second", 1, 0, tag(ULVEX_SIM_SIGNAL_ENCODER_SECOND)),
        timeline.AddSignal(scope, prefix + "index", 1, 0, tag(ULVEX_SIM_SIGNAL_ENCODER_INDEX)),
        timeline.AddSignal(scope, prefix + "count", COUNT_WIDTH, 0,
                           tag(ULVEX_SIM_SIGNAL_ENCODER_COUNT))};
    // The signals are added with value 0, yet lines and count may have been set before attaching,
    // so their present values are set here.
    Show();
}

encoder_rules::Mode EncoderAxis::Mode() const {
    return static_cast<encoder_rules::Mode>((config_ >> MODE_SHIFT) & MODE_BITS);
}

void EncoderAxis::WriteControl(uint32_t value) {
    // Bits outside the configuration, such as the line states ReadControl returns, are dropped.
    // The latch keeps its value.
    config_ = static_cast<uint8_t>(Low8(value) & CONFIG_BITS);
    SetCounter(0);
}

void EncoderAxis::SetCounter(uint32_t count) {
    counter_ = count;
    Show();
}

void EncoderAxis::StickLines(uint8_t mask, uint8_t levels) {
    const uint8_t before = Seen();
    // A mask of 0 releases every line. Sticking or releasing can itself move a seen line: one
    // driven high but stuck low rises on release, and Update counts that by the mode.
    stuckMask_ = static_cast<uint8_t>(mask & ALL_LINES);
    stuckLevels_ = static_cast<uint8_t>(levels & stuckMask_);
    Update(before);
}

void EncoderAxis::Drive(uint8_t lines) {
    const uint8_t before = Seen();
    driven_ = static_cast<uint8_t>(lines & ALL_LINES);
    Update(before);
}

void EncoderAxis::Update(uint8_t seenBefore) {
    const uint8_t seen = Seen();
    const int32_t change =
        encoder_rules::CountChange(Mode(), (config_ & XOR_BIT) != 0, seenBefore, seen);
    // Modulo 2^32, as the hardware's counter wraps.
    counter_ += static_cast<uint32_t>(change);
    // The signals show the state after every change, so only what changed
    // now needs setting: most edges move one line and the count.
    if (timeline_ == nullptr) {
        return;
    }
    const auto moved = static_cast<uint8_t>(seenBefore ^ seen);
    if ((moved & FIRST) != 0) {
        timeline_->SetFitting(signals_.first, (seen & FIRST) != 0 ? 1 : 0);
    }
    if ((moved & SECOND) != 0) {
        timeline_->SetFitting(signals_.second, (seen & SECOND) != 0 ? 1 : 0);
    }
    if ((moved & INDEX) != 0) {
        timeline_->SetFitting(signals_.index, (seen & INDEX) != 0 ? 1 : 0);
    }
    if (change != 0) {
        timeline_->SetFitting(signals_.count, counter_);
    }
}

void EncoderAxis::Move(int32_t steps, uint32_t rate) {
    if (steps == 0) {
        // An empty motion has its next edge at NEVER: the lines stay as they are and edges not yet
        // made are dropped.
        motion_ = EncoderMotion();
        return;
    }
    const uint64_t now = timeline_ != nullptr ? timeline_->Now() : 0;
    // The form is fixed here, so a later control write changes how the edges are counted, not
    // which edges the move makes.
    motion_ = EncoderMotion(now, steps, rate, encoder_rules::MotionForm(Mode()));
    Drive(encoder_rules::MotionStartLines(motion_.Form(), motion_.Up(), driven_));
}

void EncoderAxis::RunEvents(uint64_t now) {
    // TakeEdge moves the next edge time on, to NEVER after the last edge, which ends the loop.
    while (motion_.NextEdgeTime() <= now) {
        Drive(motion_.TakeEdge(driven_));
    }
}

void EncoderAxis::CatchUp(uint64_t now) {
    // The edges made were due by an earlier now: none is due before the next.
    if (now < motion_.NextEdgeTime()) {
        return;
    }
    const uint64_t made = motion_.Made();
    const uint64_t due = motion_.EdgesBy(now);
    // The run's length due - made is unsigned, so due must be above made. With 3 made and 10 due,
    // the run starts at edge 4 and takes 7 edges.
    if (due <= made) {
        return;
    }
    // No line is stuck: the lines seen are the driven ones.
    const encoder_rules::MotionRun run =
        encoder_rules::RunMotion(Mode(), (config_ & XOR_BIT) != 0, motion_.Form(), motion_.Up(),
                                 made + 1, due - made, driven_);
    motion_.SkipTo(due);
    // Stored directly: Drive would count the difference between the old and final lines on top of
    // run.change.
    driven_ = run.lines;
    counter_ += run.change;
    Show();
}

void EncoderAxis::Show() {
    if (timeline_ == nullptr) {
        return;
    }
    const uint8_t seen = Seen();
    timeline_->SetFitting(signals_.first, (seen & FIRST) != 0 ? 1 : 0);
    timeline_->SetFitting(signals_.second, (seen & SECOND) != 0 ? 1 : 0);
    timeline_->SetFitting(signals_.index, (seen & INDEX) != 0 ? 1 : 0);
    timeline_->SetFitting(signals_.count, counter_);
}

} // namespace ulvex::sim
