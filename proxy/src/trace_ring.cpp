#include "trace_ring.h"

namespace kov::trace_proxy {

bool TraceRing::Open(const char *path, std::size_t limitBytes, const char *const *header,
                     std::size_t headerLines, Message &error) {
    headerBytes_ = headerLines * RECORD_BYTES;
    const std::size_t records = limitBytes / RECORD_BYTES;
    if (headerLines > MAX_HEADER_LINES || records <= headerLines) {
        error.Put("the trace file's limit leaves no room for records");
        return false;
    }
    capacity_ = records - headerLines;
    if (!MapTraceFile(path, records * RECORD_BYTES, file_, error)) {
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
    const uint64_t kept = written < capacity_ ? written : capacity_;
    const std::size_t used = headerBytes_ + static_cast<std::size_t>(kept) * RECORD_BYTES;
    records_ = nullptr;
    return CloseTraceFile(file_, used, error);
}

} // namespace kov::trace_proxy
