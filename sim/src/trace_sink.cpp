#include "trace_sink.h"

#include <cinttypes>
#include <utility>

#include "trace_decoder.h"

namespace ulvex::sim {

std::unique_ptr<TraceTextFile> TraceTextFile::Open(const std::string &path, const Timeline &clock) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return nullptr;
    }
    std::unique_ptr<TraceTextFile> sink(new TraceTextFile(file, path, clock));
    if (std::fputs("# time_us R|W address value, or time_us L slot_limit; # the access in words\n",
                   file) < 0) {
        sink->failed_ = true;
    }
    return sink;
}

TraceTextFile::TraceTextFile(std::FILE *file, std::string path, const Timeline &clock)
    : file_(file), path_(std::move(path)), clock_(clock) {}

TraceTextFile::~TraceTextFile() {
    if (std::fclose(file_) != 0) {
        failed_ = true;
    }
    if (failed_) {
        (void)std::fprintf(stderr, "ulvex_sim: writing the trace file %s failed\n", path_.c_str());
    }
}

void TraceTextFile::Record(const ulvex_sim_access &access, int32_t module) {
    const uint64_t now = clock_.Now();
    int written = 0;
    switch (access.kind) {
    case ULVEX_SIM_READ:
    case ULVEX_SIM_WRITE:
        written = std::fprintf(file_, "%" PRIu64 " %c 0x%04" PRIX32 " 0x%02" PRIX32 "  # %s\n", now,
                               access.kind == ULVEX_SIM_READ ? 'R' : 'W', access.address,
                               access.value, DescribeAccess(access, module).c_str());
        break;
    default:
        written = std::fprintf(file_, "%" PRIu64 " L %" PRId32 "  # %s\n", now,
                               static_cast<int32_t>(access.value),
                               DescribeAccess(access, module).c_str());
        break;
    }
    if (written < 0) {
        failed_ = true;
    }
}

std::unique_ptr<TraceSink> MakeTraceSink(const std::string &path, const Timeline &clock) {
    return TraceTextFile::Open(path, clock);
}

} // namespace ulvex::sim
