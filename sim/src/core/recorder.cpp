#include "recorder.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace ulvex::sim {

#if defined(_WIN32)

Recorder::Block Recorder::NewBlock(std::size_t entries) {
    return Block(new ulvex_sim_change[entries], FreeBlock{entries});
}

void Recorder::FreeBlock::operator()(ulvex_sim_change *block) const {
    delete[] block;
}

#else

namespace {

std::size_t MappedBytes(std::size_t entries) {
    const std::size_t page = 4096;
    return (entries * sizeof(ulvex_sim_change) + page - 1) / page * page;
}

} // namespace

Recorder::Block Recorder::NewBlock(std::size_t entries) {
    const std::size_t bytes = MappedBytes(entries);
    if (bytes < BLOCK_BYTES) {
        void *memory =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return Block(static_cast<ulvex_sim_change *>(memory), FreeBlock{entries});
    }
    // A large page must start on a boundary of its size: twice the room,
    // the ends on either side of the aligned block given back.
    const std::size_t room = 2 * BLOCK_BYTES;
    void *memory =
        ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // head: the bytes before the first boundary.
    auto *const base = static_cast<char *>(memory);
    const auto misaligned = reinterpret_cast<uintptr_t>(memory) & (BLOCK_BYTES - 1);
    const std::size_t head = misaligned == 0 ? 0 : BLOCK_BYTES - misaligned;
    if (head != 0) {
        ::munmap(base, head);
    }
    if (const std::size_t tail = room - head - BLOCK_BYTES; tail != 0) {
        ::munmap(base + head + BLOCK_BYTES, tail);
    }
    auto *block = reinterpret_cast<ulvex_sim_change *>(base + head);
    // Advice only: without large pages the block is mapped as before.
    (void)::madvise(block, BLOCK_BYTES, MADV_HUGEPAGE);
    return Block(block, FreeBlock{entries});
}

void Recorder::FreeBlock::operator()(ulvex_sim_change *block) const {
    ::munmap(block, MappedBytes(entries));
}

#endif

void Recorder::Start(uint64_t time, std::size_t capacity) {
    capacity = std::max<std::size_t>(capacity, 1);
    if (capacity != capacity_) {
        blocks_.clear();
        capacity_ = capacity;
    }
    // The table of blocks is sized once, so taking a block never moves it.
    blocks_.reserve((capacity_ + BLOCK_ENTRIES - 1) / BLOCK_ENTRIES);
    kept_ = 0;
    next_ = 0;
    startTime_ = time;
    recording_ = true;
    started_ = true;
}

void Recorder::Reset() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    kept_ = 0;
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
    if (kept_ < capacity_) {
        // Still filling: the place is next_ itself.
        if (kept_ % BLOCK_ENTRIES == 0 && kept_ / BLOCK_ENTRIES == blocks_.size()) {
            TakeBlock(kept_);
        }
        ++kept_;
    }
    At(next_) = entry;
    ++next_;
}

void Recorder::TakeBlock(std::size_t place) {
    // The last block holds only what is left of the capacity. Entries are
    // written before they are read, so the block is not cleared first.
    const std::size_t entries = std::min(BLOCK_ENTRIES, capacity_ - place);
    blocks_.push_back(NewBlock(entries));
}

std::size_t Recorder::Read(uint64_t from, ulvex_sim_change *out, std::size_t max) const {
    if (out == nullptr) {
        return 0;
    }
    std::size_t copied = 0;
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
