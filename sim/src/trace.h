// A bounded record of port accesses: the newest entries are kept, older ones dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "trace_sink.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

class Trace {
  public:
    explicit Trace(std::size_t capacity = ULVEX_SIM_TRACE_DEFAULT_CAPACITY);

    void Record(int32_t kind, uint32_t address, uint32_t value);
    std::size_t Size() const { return size_; }
    // index 0 is the oldest entry kept.
    const ulvex_sim_access &At(std::size_t index) const;
    void Clear();
    void SetCapacity(std::size_t capacity);
    uint64_t Dropped() const { return dropped_; }
    // Every access recorded from now on also goes to sink (none: null).
    // Clearing the ring leaves the sink as it is.
    void SetSink(std::unique_ptr<TraceSink> sink) { sink_ = std::move(sink); }

  private:
    std::vector<ulvex_sim_access> ring_;
    std::size_t capacity_;
    std::size_t head_ = 0; // position of the oldest entry
    std::size_t size_ = 0;
    uint64_t dropped_ = 0;
    std::unique_ptr<TraceSink> sink_;
};

} // namespace ulvex::sim
