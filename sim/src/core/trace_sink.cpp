#include "trace_sink.h"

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

TraceTextFile::TraceTextFile(std::unique_ptr<OutputFile> file, const Timeline &clock)
    : file_(std::move(file)), clock_(clock) {}

void TraceTextFile::Record(const ulvex_sim_access &access, int32_t module) {
    // The line is written in words on the stack and handed to the file in
    // one piece: no allocation and no formatting call per access.
    // Room for the text and its newline.
    constexpr std::size_t MAX = decode::Text::CAPACITY + 1;
    char out[MAX];
    decode::Text line(out);
    line.Number(clock_.Now());
    switch (access.kind) {
    case ULVEX_SIM_READ:
    case ULVEX_SIM_WRITE:
        line.Put(access.kind == ULVEX_SIM_READ ? " R " : " W ").Hex(access.address, 4).Put(' ');
        line.Hex(access.value);
        break;
    default:
        line.Put(" L ").Signed(static_cast<int32_t>(access.value));
        break;
    }
    line.Put("  # ");
    DescribeAccess(line, access, module);
    const std::size_t size = line.Size();
    out[size] = '\n';
    file_->Append(std::string_view(out, size + 1));
}

std::string TraceTextFile::TakeFailure() {
    file_->Flush();
    file_->MarkReported();
    return file_->FailureText();
}

std::unique_ptr<TraceSink> MakeTraceSink(std::unique_ptr<OutputFile> file, const Timeline &clock) {
    return TraceTextFile::Start(std::move(file), clock);
}

} // namespace ulvex::sim
