#include "encoder_motion.h"

namespace ulvex::sim {

namespace {
constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;

uint64_t Magnitude(int32_t steps) {
    const auto wide = static_cast<int64_t>(steps);
    return static_cast<uint64_t>(wide < 0 ? -wide : wide);
}
} // namespace

EncoderMotion::EncoderMotion(uint64_t start, int32_t steps, uint32_t rate, encoder_rules::Mode form)
    : form_(form), up_(steps > 0), start_(start),
      edges_(Magnitude(steps) * encoder_rules::EdgesPerStep(form)),
      // At most MAX_RATE * 2 edges per second, well inside 32 bits.
      edgesPerSecond_(rate * encoder_rules::EdgesPerStep(form)),
      wholeStep_(static_cast<uint32_t>(MICROSECONDS_PER_SECOND / edgesPerSecond_)),
      partStep_(static_cast<uint32_t>(MICROSECONDS_PER_SECOND % edgesPerSecond_)) {
    StepEdgeTime();
}

void EncoderMotion::StepEdgeTime() {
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

uint8_t EncoderMotion::TakeEdge(uint8_t lines) {
    ++made_;
    StepEdgeTime();
    return encoder_rules::MotionEdgeLines(form_, up_, made_, lines);
}

} // namespace ulvex::sim
