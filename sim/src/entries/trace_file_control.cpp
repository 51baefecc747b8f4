// The control API's part for trace files read back (ulvex_sim.h): decoding
// and replaying a simulator's or a trace proxy's file.
#include <string>

#include "backplane_instance.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "replay.h"
#include "trace_file.h"
#include "ulvex_sim.h"

using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::CopyText;
using ulvex::sim::TheBackplane;
using ulvex::sim::TraceFile;

extern "C" {

// Reads a trace file back and either hands it line by line to the caller's sink or replays it on
// the backplane. Both entries read the whole file first, so one that cannot be read fails before
// the sink is called or the backplane is reached. The error text is set on every path: the reason
// on failure, an empty text on success.
int64_t ULVEX_SIM_CALL ulvex_sim_trace_file_decode(const char *path, int32_t json,
                                                   ulvex_sim_line_sink sink, void *context,
                                                   char *error, size_t error_size) {
    // Held while the sink runs as well, so other callers wait until the last line is out.
    const BackplaneGuard guard;
    TraceFile file;
    std::string reason;
    if (path == nullptr || sink == nullptr) {
        CopyText("no file or no sink", error, error_size);
        return CONTROL_BAD_ARGUMENT;
    }
    if (!ulvex::sim::ReadTraceFile(path, file, reason)) {
        CopyText(reason, error, error_size);
        return CONTROL_BAD_ARGUMENT;
    }
    ulvex::sim::TraceModules modules(file);
    for (const auto &record : file.records) {
        const int32_t module = modules.Next(record);
        const std::string line = json != 0 ? ulvex::sim::RecordJson(record, module)
                                           : ulvex::sim::DescribeRecord(record, module);
        // The text lives only for this pass of the loop: a sink must copy what it wants to keep.
        sink(context, line.c_str(), line.size());
    }
    CopyText("", error, error_size);
    // A readable file without records gives 0, and the sink is never called.
    return static_cast<int64_t>(file.records.size());
}

int ULVEX_SIM_CALL ulvex_sim_trace_replay(const char *path, const char *vcd_path,
                                          ulvex_sim_replay_report *out, char *error,
                                          size_t error_size) {
    const BackplaneGuard guard;
    TraceFile file;
    std::string reason;
    if (path == nullptr || out == nullptr) {
        CopyText("no file or no report", error, error_size);
        return CONTROL_BAD_ARGUMENT;
    }
    // The replay runs only if the file was read; whichever step fails leaves its reason in the
    // same string. vcd_path goes on unchecked, null included.
    if (!ulvex::sim::ReadTraceFile(path, file, reason) ||
        !ulvex::sim::Replay(TheBackplane(), file, vcd_path, *out, reason)) {
        CopyText(reason, error, error_size);
        return CONTROL_BAD_ARGUMENT;
    }
    CopyText("", error, error_size);
    return CONTROL_OK;
}

} // extern "C"
