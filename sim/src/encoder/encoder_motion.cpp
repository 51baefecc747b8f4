#include "encoder_motion.h"

namespace ulvex::sim {

namespace {
constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;
constexpr uint32_t MICROSECONDS_PER_SECOND_32 = 1000000;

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

uint64_t EncoderMotion::EdgesBy(uint64_t time) const {
    if (made_ >= edges_ || time >= NEVER - 1) {
        // Done, or at the end of the clock, where every edge time stops.
        return made_ >= edges_ ? made_ : edges_;
    }
    if (time >= next_ && time - next_ <= NEAR) {
        // Edge made_ + 1 falls d = time - next_ us before time: counted from
        // it in 32 bits, with no 64-bit division (a library call on 32-bit
        // x86). With (made_ + 1) * 10^6 = quotient_ * eps + remainder_, edge
        // made_ + 1 falls at quotient_ + (remainder_ != 0) us, so
        // elapsed * eps = (made_ + 1) * 10^6 + surplus + d * eps, the
        // surplus eps - remainder_ or 0, below eps <= 10^6. The sum stays
        // below (NEAR + 1) * 10^6 < 2^32. As below, the edges by elapsed are
        // the lesser of floor(elapsed * eps / 10^6) and the move's.
        const uint32_t surplus = remainder_ != 0 ? edgesPerSecond_ - remainder_ : 0;
        const auto d = static_cast<uint32_t>(time - next_);
        const uint64_t due =
            made_ + 1 + (surplus + d * edgesPerSecond_) / MICROSECONDS_PER_SECOND_32;
        return due < edges_ ? due : edges_;
    }
    if (time <= start_) {
        return 0;
    }
    // Edge k falls ceil(k * 10^6 / eps) us after the start, so by elapsed
    // us exactly the edges k with k * 10^6 <= elapsed * eps. At most 2^33
    // edges: 2^33 * 10^6 and the product below stay under 2^53.
    const uint64_t elapsed = time - start_;
    const uint64_t lastOffset =
        (edges_ * MICROSECONDS_PER_SECOND + edgesPerSecond_ - 1) / edgesPerSecond_;
    if (elapsed >= lastOffset) {
        return edges_;
    }
    return elapsed * edgesPerSecond_ / MICROSECONDS_PER_SECOND;
}

void EncoderMotion::SkipTo(uint64_t made) {
    if (made <= made_) {
        return;
    }
    // The stepping state as made edges one by one leave it: the quotient
    // and remainder of edge made, stepped on to the next one unless it was
    // the last.
    if (const uint64_t ahead = made - made_ - 1; ahead <= NEAR) {
        // From edge made_ + 1's in 32 bits: ahead * 10^6 = ahead * wholeStep_
        // * eps + ahead * partStep_, and remainder_ + ahead * partStep_ stays
        // below (NEAR + 1) * 10^6 < 2^32.
        const auto count = static_cast<uint32_t>(ahead);
        const uint32_t part = remainder_ + count * partStep_;
        quotient_ += uint64_t{count} * wholeStep_ + part / edgesPerSecond_;
        remainder_ = part % edgesPerSecond_;
    } else {
        const uint64_t scaled = made * MICROSECONDS_PER_SECOND;
        quotient_ = scaled / edgesPerSecond_;
        remainder_ = static_cast<uint32_t>(scaled % edgesPerSecond_);
    }
    made_ = made;
    StepEdgeTime();
}

} // namespace ulvex::sim
