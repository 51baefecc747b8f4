// The trace file: header lines, then a ring of fixed-size records in a
// mapped file, each at the place its sequence number gives it. Threads
// write side by side without a lock; the file holds each record as soon as
// it is written, whatever becomes of the process after.
//
// A record is written with its first byte last, and that byte is cleared
// before a place is written again: a record cut short by a kill, or being
// rewritten after the ring has come round, starts with a zero byte, and the
// reader passes over it. (x86 keeps one thread's stores in order, so a
// first byte that is there means the whole record is.)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform.h"
#include "record.h"

namespace kov::trace_proxy {

class TraceRing {
  public:
    static constexpr std::size_t MAX_HEADER_LINES = 8;

    // Maps path at limitBytes (rounded down to whole records) and writes the
    // header lines. false with the reason in error.
    bool Open(const char *path, std::size_t limitBytes, const char *const *header,
              std::size_t headerLines, Message &error);
    // How many records the ring holds.
    uint64_t Capacity() const { return capacity_; }
    bool IsOpen() const { return file_.bytes != nullptr; }

    void Put(const Access &access) {
        char record[RECORD_BYTES];
        FormatRecord(access, record);
        char *place =
            records_ + static_cast<std::size_t>(access.sequence % capacity_) * RECORD_BYTES;
        std::atomic_ref<char>(place[0]).store('\0', std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        for (std::size_t i = 1; i < RECORD_BYTES; ++i) {
            place[i] = record[i];
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::atomic_ref<char>(place[0]).store(record[0], std::memory_order_release);
    }

    // Cuts the file to the records written (written: how many were taken)
    // and closes it. false with the reason in error.
    bool Close(uint64_t written, Message &error);

  private:
    MappedFile file_;
    char *records_ = nullptr;
    std::size_t headerBytes_ = 0;
    uint64_t capacity_ = 1;
};

} // namespace kov::trace_proxy
