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

    // module: what the addressed slot held then (enum ulvex_sim_module), so
    // the entry can be decoded after the layout has changed.
    // Inline: every port access makes one, and most are made with the
    // trace off.
    void Record(int32_t kind, uint32_t address, uint32_t value, int32_t module = ULVEX_SIM_EMPTY) {
        if (enabled_) {
            Store({kind, address, value}, module);
        }
    }
    std::size_t Size() const { return size_; }
    // index 0 is the oldest entry kept.
    const ulvex_sim_access &At(std::size_t index) const { return Entry(index).access; }
    int32_t ModuleAt(std::size_t index) const { return Entry(index).module; }
    void Clear();
    void SetCapacity(std::size_t capacity);
    uint64_t Dropped() const { return dropped_; }
    // Every recorded entry is numbered, from 0 at construction on; clearing
    // does not restart the numbers, so a reader's cursor stays meaningful.
    // Copies up to capacity of the kept entries numbered cursor on, oldest
    // first, to out; missed gets how many numbered from cursor on are no
    // longer kept, and cursor moves past what was copied or missed. A cursor
    // beyond the next number is taken as the next number.
    std::size_t Read(uint64_t &cursor, ulvex_sim_access *out, std::size_t capacity,
                     uint64_t &missed) const;
    // Every access recorded from now on also goes to sink (none: null).
    // Clearing the ring leaves the sink as it is.
    void SetSink(std::unique_ptr<TraceSink> sink) { sink_ = std::move(sink); }
    TraceSink *Sink() const { return sink_.get(); }
    // While off, accesses are not recorded (and not counted as dropped).
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }
    std::size_t Capacity() const { return capacity_; }

  private:
    struct Recorded {
        ulvex_sim_access access;
        int32_t module;
    };
    void Store(const ulvex_sim_access &access, int32_t module);
    const Recorded &Entry(std::size_t index) const { return ring_[(head_ + index) % ring_.size()]; }

    std::vector<Recorded> ring_;
    std::size_t capacity_;
    std::size_t head_ = 0; // position of the oldest entry
    std::size_t size_ = 0;
    uint64_t dropped_ = 0;
    uint64_t recorded_ = 0; // entries ever recorded: the next entry's number
    std::unique_ptr<TraceSink> sink_;
    bool enabled_ = true;
};

} // namespace ulvex::sim
