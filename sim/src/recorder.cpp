/*
 * Keeps the latest signal changes in a ring of limited size. Changes carry a sequence number that
 * starts at 0 with each recording; Read and Seek work in these numbers, not in ring positions, so
 * a caller can seek a time and read on from there.
 */
#include "recorder.h"

#include <algorithm>

namespace ulvex::sim {

void Recorder::Start(uint64_t time, std::size_t capacity) {
    ring_.clear();
    // At least 1, as Add divides by it.
    capacity_ = std::max<std::size_t>(capacity, 1);
    next_ = 0;
    startTime_ = time;
    recording_ = true;
    started_ = true;
}

void Recorder::Reset() {
    ring_.clear();
    ring_.shrink_to_fit();
    capacity_ = 1;
    next_ = 0;
    startTime_ = 0;
    recording_ = false;
    started_ = false;
}

void Recorder::Add(uint64_t time, const SignalTag &tag, uint64_t value, uint32_t flags) {
    if (!recording_ || tag.slot < 0) {
        return;
    }
    const ulvex_sim_change entry{
        next_, time, tag.slot, tag.signal, tag.index, static_cast<uint32_t>(value), flags, 0};
    if (ring_.size() < capacity_) {
        ring_.push_back(entry);
    } else {
        // With capacity 4, change 5 lands in place 1 and replaces change 1.
        ring_[static_cast<std::size_t>(next_ % capacity_)] = entry;
    }
    ++next_;
}

std::size_t Recorder::Read(uint64_t from, ulvex_sim_change *out, std::size_t max) const {
    if (out == nullptr) {
        return 0;
    }
    std::size_t copied = 0;
    // A from that is already overwritten moves up to the oldest change kept; the sequence in the
    // first entry shows the gap.
    for (uint64_t sequence = std::max(from, First()); sequence < next_ && copied < max;
         ++sequence) {
        out[copied++] = Entry(sequence);
    }
    return copied;
}

uint64_t Recorder::Seek(uint64_t time) const {
    // Times never go back along the sequence, so the first one at or after
    // time is found by halving.
    uint64_t low = First();
    uint64_t high = next_;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        if (Entry(middle).time < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // This is next_ if the changes kept are all earlier than time.
    return low;
}

ulvex_sim_record_info Recorder::Info() const {
    if (!started_) {
        return {};
    }
    return {startTime_,        First(), next_, First(), static_cast<uint32_t>(capacity_),
            recording_ ? 1 : 0};
}

} // namespace ulvex::sim
