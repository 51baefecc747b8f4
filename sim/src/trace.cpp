#include "trace.h"

#include <algorithm>

namespace ulvex::sim {

Trace::Trace(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void Trace::Record(int32_t kind, uint32_t address, uint32_t value, int32_t module) {
    if (!enabled_) {
        return;
    }
    const Recorded entry{{kind, address, value}, module};
    if (sink_) {
        sink_->Record(entry.access, module);
    }
    // The ring grows on demand, so an unused large capacity costs nothing;
    // it wraps only once full.
    if (size_ < capacity_) {
        ring_.push_back(entry);
        ++size_;
        return;
    }
    ring_[head_] = entry;
    head_ = (head_ + 1) % capacity_;
    ++dropped_;
}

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
