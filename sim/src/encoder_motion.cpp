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
      edgesPerSecond_(uint64_t{rate} * encoder_rules::EdgesPerStep(form)),
      edges_(Magnitude(steps) * encoder_rules::EdgesPerStep(form)) {}

uint64_t EncoderMotion::NextEdgeTime() const {
    if (made_ >= edges_) {
        return NEVER;
    }
    // At most 2^32 edges, so the product stays far below 2^64.
    const uint64_t scaled = (made_ + 1) * MICROSECONDS_PER_SECOND;
    const uint64_t offset = (scaled + edgesPerSecond_ - 1) / edgesPerSecond_;
    // The clock itself stops short of NEVER.
    return offset > NEVER - 1 - start_ ? NEVER - 1 : start_ + offset;
}

uint8_t EncoderMotion::TakeEdge(uint8_t lines) {
    ++made_;
    return encoder_rules::MotionEdgeLines(form_, up_, made_, lines);
}

} // namespace ulvex::sim
