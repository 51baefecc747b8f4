#include "kov_helpers.h"

extern "C" {

void kov_tracker_start(kov_position_tracker *tracker, uint32_t count) {
    tracker->position = static_cast<int32_t>(count);
    tracker->last_count = count;
}

int64_t kov_tracker_update(kov_position_tracker *tracker, uint32_t count) {
    // The unsigned difference is the move modulo 2^32; as a signed number it
    // is the move itself while that stays below 2^31 either way.
    const auto delta = static_cast<int32_t>(count - tracker->last_count);
    tracker->position += delta;
    tracker->last_count = count;
    return tracker->position;
}

} // extern "C"
