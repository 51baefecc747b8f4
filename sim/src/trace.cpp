/*
 * Stores accesses in a ring that overwrites its oldest entry once full, and passes each one to the
 * sink first. Readers hold a running entry number, which Read turns into a ring position.
 */
#include "trace.h"

#include <algorithm>

namespace ulvex::sim {

Trace::Trace(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void Trace::Store(const ulvex_sim_access &access, int32_t module) {
    ++recorded_;
    if (sink_) {
        sink_->Record(access, module);
    }
    // The ring grows on demand, so an unused large capacity costs nothing;
    // it wraps only once full.
    if (size_ < capacity_) {
        ring_.push_back({access, module});
        ++size_;
        return;
    }
    // When full, the oldest entry's place takes the newest, and head_ moves on to the next oldest.
    ring_[head_] = {access, module};
    if (++head_ == capacity_) {
        head_ = 0;
    }
    ++dropped_;
}

std::size_t Trace::Read(uint64_t &cursor, ulvex_sim_access *out, std::size_t capacity,
                        uint64_t &missed) const {
    // With 10 recorded and 4 kept, the oldest is number 6; a cursor of 3 gives missed 3 and
    // resumes at 6.
    const uint64_t oldest = recorded_ - size_;
    cursor = std::min(cursor, recorded_);
    missed = cursor < oldest ? oldest - cursor : 0;
    cursor += missed;
    const auto count = static_cast<std::size_t>(std::min<uint64_t>(recorded_ - cursor, capacity));
    const auto skip = static_cast<std::size_t>(cursor - oldest);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = At(skip + i);
    }
    cursor += count;
    return count;
}

// recorded_ is kept, so a reader that was behind sees the cleared entries as missed.
void Trace::Clear() {
    ring_.clear();
    head_ = 0;
    size_ = 0;
    dropped_ = 0;
}

void Trace::SetCapacity(std::size_t capacity) {
    capacity_ = std::max<std::size_t>(capacity, 1);
    Clear();
}

} // namespace ulvex::sim
