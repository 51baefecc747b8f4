// The record of signal value changes handed out through the control API: a
// ring of the newest entries, numbered in order, with a count of the dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ulvex_sim.h"

namespace ulvex::sim {

// Which module signal a timeline signal is, for the record; a signal
// without one (slot -1) is left out of it.
struct SignalTag {
    int32_t slot = -1;
    int32_t signal = -1; // enum ulvex_sim_signal
    int32_t index = 0;
};

class Recorder {
  public:
    // What a block of the ring (below) holds.
    static constexpr std::size_t BLOCK_BYTES = std::size_t{2} << 20U;
    static constexpr std::size_t BLOCK_ENTRIES = BLOCK_BYTES / sizeof(ulvex_sim_change);

    // Drops what was kept; capacity at least 1.
    void Start(uint64_t time, std::size_t capacity);
    void Stop() { recording_ = false; }
    // Back to the state before any start.
    void Reset();
    bool Recording() const { return recording_; }

    void Add(uint64_t time, const SignalTag &tag, uint64_t value, uint32_t flags);

    std::size_t Read(uint64_t from, ulvex_sim_change *out, std::size_t max) const;
    uint64_t Seek(uint64_t time) const;
    ulvex_sim_record_info Info() const;

  private:
    // The ring is kept in blocks of BLOCK_ENTRIES (just under 2 MiB), each
    // taken when the ring first reaches it: filling never copies what is
    // kept, and memory grows a block at a time up to the capacity. A start
    // with the capacity of the last keeps its blocks. Where the system has
    // them, a whole block is one large page: fresh memory costs the system
    // one fault a block instead of one every 102 entries.
    struct FreeBlock {
        std::size_t entries;
        void operator()(ulvex_sim_change *block) const;
    };
    using Block = std::unique_ptr<ulvex_sim_change[], FreeBlock>;
    static Block NewBlock(std::size_t entries);

    uint64_t First() const { return next_ - kept_; }
    // Where the entry with sequence sits in the ring.
    ulvex_sim_change &At(uint64_t sequence) const {
        const auto place = static_cast<std::size_t>(sequence % capacity_);
        return blocks_[place / BLOCK_ENTRIES][place % BLOCK_ENTRIES];
    }
    // The entry with sequence, which must be kept.
    const ulvex_sim_change &Entry(uint64_t sequence) const { return At(sequence); }
    // Takes the block that place, the first of it, starts.
    void TakeBlock(std::size_t place);

    // Entry n sits at n % capacity_, in block (n % capacity_) / BLOCK_ENTRIES.
    std::vector<Block> blocks_;
    std::size_t kept_ = 0; // entries kept: next_ until the ring is full, then capacity_
    std::size_t capacity_ = 1;
    uint64_t next_ = 0;
    uint64_t startTime_ = 0;
    bool recording_ = false;
    bool started_ = false;
};

} // namespace ulvex::sim
