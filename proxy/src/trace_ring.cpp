/*
 * Sets up the mapped ring that Put fills, and cuts the file at the end. Open sizes the ring,
 * allocates the owners, maps the file and writes the header lines; Close keeps only the places
 * used. Neither is guarded against a Put running at the same time: the caller must finish Open
 * before the first and call Close after the last.
 */
#include "trace_ring.h"

#include <cstdlib>
#include <new>

namespace kov::trace_proxy {

uint64_t TraceRing::CapacityFor(std::size_t limitBytes, std::size_t headerLines) {
    const std::size_t places = limitBytes / RECORD_BYTES;
    if (places <= headerLines) {
        return 0;
    }
    // For 64 MiB and 5 header lines: 699050 places, 699045 left for records, so 524288.
    uint64_t capacity = 1;
    while (capacity * 2 <= places - headerLines) {
        capacity *= 2;
    }
    return capacity;
}

bool TraceRing::Open(const char *path, std::size_t limitBytes, const char *const *header,
                     std::size_t headerLines, Message &error) {
    headerBytes_ = headerLines * RECORD_BYTES;
    capacity_ = CapacityFor(limitBytes, headerLines);
    if (headerLines > MAX_HEADER_LINES || capacity_ == 0) {
        error.Put("the trace file's limit leaves no room for records");
        return false;
    }
    void *owners = std::calloc(static_cast<std::size_t>(capacity_), sizeof(std::atomic<uint64_t>));
    if (owners == nullptr) {
        error.Put("no memory for the ring's ").Number(capacity_).Put(" places");
        return false;
    }
    // Lives as long as the process: a thread may still write at its end.
    owners_ = static_cast<std::atomic<uint64_t> *>(owners);
    for (uint64_t i = 0; i < capacity_; ++i) {
        new (&owners_[i]) std::atomic<uint64_t>(0);
    }
    const auto bytes = headerBytes_ + static_cast<std::size_t>(capacity_) * RECORD_BYTES;
    if (!MapTraceFile(path, bytes, file_, error)) {
        std::free(owners);
        owners_ = nullptr;
        return false;
    }
    for (std::size_t i = 0; i < headerLines; ++i) {
        char line[RECORD_BYTES];
        FormatHeaderLine(header[i], line);
        for (std::size_t j = 0; j < RECORD_BYTES; ++j) {
            file_.bytes[i * RECORD_BYTES + j] = line[j];
        }
    }
    records_ = file_.bytes + headerBytes_;
    return true;
}

bool TraceRing::Close(uint64_t written, Message &error) {
    // Sequence numbers start at 0 and fill the ring from its front, so before the first lap ends
    // the used places are the first ones; after it, all are.
    const uint64_t kept = written < capacity_ ? written : capacity_;
    const std::size_t used = headerBytes_ + static_cast<std::size_t>(kept) * RECORD_BYTES;
    records_ = nullptr;
    return CloseTraceFile(file_, used, error);
}

} // namespace kov::trace_proxy
