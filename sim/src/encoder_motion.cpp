/*
 * Turns a move's signed steps and rate into a direction, a number of edges and the time between
 * them.
 */
#include "encoder_motion.h"

namespace ulvex::sim {

namespace {
constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;

// Widened first, because the lowest int32_t has no positive counterpart in 32 bits.
uint64_t Magnitude(int32_t steps) {
    const auto wide = static_cast<int64_t>(steps);
    return static_cast<uint64_t>(wide < 0 ? -wide : wide);
}
} // namespace

// The rate must not be 0, as it ends up as a divisor. 300 pulse steps per second make 600 edges,
// so 1666 whole microseconds each and a remainder of 400.
EncoderMotion::EncoderMotion(uint64_t start, int32_t steps, uint32_t rate, encoder_rules::Mode form)
    : form_(form), up_(steps > 0), start_(start),
      edges_(Magnitude(steps) * encoder_rules::EdgesPerStep(form)),
      // At most MAX_RATE * 2 edges per second, well inside 32 bits.
      edgesPerSecond_(rate * encoder_rules::EdgesPerStep(form)),
      wholeStep_(static_cast<uint32_t>(MICROSECONDS_PER_SECOND / edgesPerSecond_)),
      partStep_(static_cast<uint32_t>(MICROSECONDS_PER_SECOND % edgesPerSecond_)) {
    StepEdgeTime();
}

} // namespace ulvex::sim
