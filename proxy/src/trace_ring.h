// The trace file: header lines, then a ring of fixed-size records in a
// mapped file, each at the place its sequence number gives it. Threads
// write side by side without a lock; the file holds each record as soon as
// it is written, whatever becomes of the process after.
//
// A record is written with its first byte last (whole_line.h, the
// simulator's own files' way), and that byte is cleared before a place is
// written again: a record cut short by a kill, or being rewritten after the
// ring has come round, starts with a zero byte, and the reader passes over
// it.
//
// Each place has an owner, the newest sequence number written there: a
// thread held up between taking its number and writing, long enough for
// the ring to come round, finds a newer record in its place and drops its
// own (the ring keeps the newest), rather than overwriting it. A thread
// that finds an older record being written waits for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform.h"
#include "record.h"
#include "whole_line.h"

namespace kov::trace_proxy {

class TraceRing {
  public:
    static constexpr std::size_t MAX_HEADER_LINES = 8;

    // Maps path at limitBytes (rounded down to whole records) and writes the
    // header lines. false with the reason in error.
    bool Open(const char *path, std::size_t limitBytes, const char *const *header,
              std::size_t headerLines, Message &error);
    // How many records a ring holds in limitBytes after headerLines: a
    // power of two, so a place is found without a division (a library call
    // on i686); 0 when there is no room.
    static uint64_t CapacityFor(std::size_t limitBytes, std::size_t headerLines);
    bool IsOpen() const { return file_.bytes != nullptr; }

    void Put(const Access &access) {
        char record[RECORD_BYTES];
        FormatRecord(access, record);
        const auto index = static_cast<std::size_t>(access.sequence & (capacity_ - 1));
        std::atomic<uint64_t> &owner = owners_[index];
        const uint64_t mine = access.sequence + 1; // 0: never written
        if (!Claim(owner, mine)) {
            return;
        }
        char *place = records_ + index * RECORD_BYTES;
        // The place of a record of the lap before reads as zero again at its
        // first byte, before any byte of the new record is stored.
        std::atomic_ref<char>(place[0]).store('\0', std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        ulvex::line::StoreWhole(place, record, RECORD_BYTES);
        owner.store(mine, std::memory_order_release);
    }

    // Cuts the file to the records written (written: how many were taken)
    // and closes it. false with the reason in error.
    bool Close(uint64_t written, Message &error);

  private:
    static constexpr uint64_t WRITING = uint64_t{1} << 63U;

    // Makes the place mine to write, unless a newer record owns it.
    static bool Claim(std::atomic<uint64_t> &owner, uint64_t mine) {
        uint64_t seen = owner.load(std::memory_order_acquire);
        for (unsigned turns = 0;; ++turns) {
            if ((seen & ~WRITING) > mine) {
                return false;
            }
            if ((seen & WRITING) != 0) {
                if (turns > SPINS) {
                    YieldThread();
                }
                seen = owner.load(std::memory_order_acquire);
            } else if (owner.compare_exchange_weak(seen, mine | WRITING,
                                                   std::memory_order_acq_rel)) {
                return true;
            }
        }
    }
    static constexpr unsigned SPINS = 64;

    MappedFile file_;
    std::atomic<uint64_t> *owners_ = nullptr; // capacity_ of them
    char *records_ = nullptr;
    std::size_t headerBytes_ = 0;
    uint64_t capacity_ = 1;
};

} // namespace kov::trace_proxy
