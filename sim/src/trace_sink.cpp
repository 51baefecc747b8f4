/*
 * Writes each port access to a text file as one line, stamped with simulated time and followed by
 * its wording from DescribeAccess. MakeTraceSink hands the file to Start, which writes the heading
 * before any Record call can add a line. Failures stay in the OutputFile until TakeFailure
 * collects them.
 */
#include "trace_sink.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "trace_decoder.h"

namespace ulvex::sim {

std::unique_ptr<TraceTextFile> TraceTextFile::Start(std::unique_ptr<OutputFile> file,
                                                    const Timeline &clock) {
    if (file->Start()) {
        file->Append(
            "# time_us R|W address value, or time_us L slot_limit; # the access in words\n");
        file->Flush(); // a device that takes nothing shows it now
    }
    return std::unique_ptr<TraceTextFile>(new TraceTextFile(std::move(file), clock));
}

// Only a reference to the clock is kept, so the Timeline must outlive the sink.
TraceTextFile::TraceTextFile(std::unique_ptr<OutputFile> file, const Timeline &clock)
    : file_(std::move(file)), clock_(clock) {}

void TraceTextFile::Record(const ulvex_sim_access &access, int32_t module) {
    const uint64_t now = clock_.Now();
    // The longest head is 48 characters, with 20 digits of time and 8 hex digits each for address
    // and value, so length never exceeds the buffer.
    char head[64];
    int length = 0;
    switch (access.kind) {
    case ULVEX_SIM_READ:
    case ULVEX_SIM_WRITE:
        length = std::snprintf(
            head, sizeof head, "%" PRIu64 " %c 0x%04" PRIX32 " 0x%02" PRIX32 "  # ", now,
            access.kind == ULVEX_SIM_READ ? 'R' : 'W', access.address, access.value);
        break;
    default:
        // The cast brings back the sign: 0xFFFFFFFF is written as -1.
        length = std::snprintf(head, sizeof head, "%" PRIu64 " L %" PRId32 "  # ", now,
                               static_cast<int32_t>(access.value));
        break;
    }
    std::string line(head, static_cast<std::size_t>(length));
    line += DescribeAccess(access, module);
    line += '\n';
    file_->Append(line);
}

std::string TraceTextFile::TakeFailure() {
    // Flushing first lets a failure on lines still buffered appear in the text.
    file_->Flush();
    file_->MarkReported();
    return file_->FailureText();
}

std::unique_ptr<TraceSink> MakeTraceSink(std::unique_ptr<OutputFile> file, const Timeline &clock) {
    return TraceTextFile::Start(std::move(file), clock);
}

} // namespace ulvex::sim
