// The control API's output files part (ulvex_sim.h): the waveform and trace
// files' state, and the refusal of an output that is another one's file.
#include <string>

#include "backplane_instance.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "file_identity.h"
#include "trace_text.h"
#include "ulvex_sim.h"

using ulvex::sim::Backplane;
using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::SameFile;
using ulvex::sim::TheBackplane;

namespace {

// Whether path is the file an open output writes (then writing it again
// would destroy that output).
bool IsOpenOutput(const std::string &path, bool waveform, bool trace) {
    // The two flags choose which outputs path is compared with. A trace without a sink is passed
    // over, and the waveform's path counts only while the waveform is open.
    Backplane &backplane = TheBackplane();
    const auto *sink = backplane.GetTrace().Sink();
    const auto &timeline = backplane.GetTimeline();
    return (trace && sink != nullptr && SameFile(path, sink->Path())) ||
           (waveform && timeline.WaveformOpen() && SameFile(path, timeline.WaveformPath()));
}

} // namespace

extern "C" {

int ULVEX_SIM_CALL ulvex_sim_vcd_open(const char *path) {
    const BackplaneGuard guard;
    // Null is tested first because IsOpenOutput makes a std::string of path. Only the trace file
    // is compared: the path of the waveform already open is not refused here.
    if (path == nullptr || IsOpenOutput(path, false, true)) {
        return CONTROL_BAD_ARGUMENT;
    }
    // OpenWaveform needs somewhere to put its message; the caller of this function gets the status
    // only.
    std::string error;
    return TheBackplane().GetTimeline().OpenWaveform(path, error) ? CONTROL_OK
                                                                  : CONTROL_BAD_ARGUMENT;
}

void ULVEX_SIM_CALL ulvex_sim_vcd_close(void) {
    const BackplaneGuard guard;
    TheBackplane().GetTimeline().CloseWaveform();
}

int ULVEX_SIM_CALL ulvex_sim_trace_write(const char *path) {
    const BackplaneGuard guard;
    // Both flags are set, as this writes a separate file that must replace neither the open
    // waveform nor the open trace.
    if (path == nullptr || IsOpenOutput(path, true, true)) {
        return CONTROL_BAD_ARGUMENT;
    }
    return ulvex::sim::WriteDecodedTrace(TheBackplane().GetTrace(), path) ? CONTROL_OK
                                                                          : CONTROL_BAD_ARGUMENT;
}

// Reports both outputs in one call: a bit for each failure in the return value, and their messages
// in buffer. If both failed, both bits are set and the waveform's message comes first, then a line
// break and the trace's. Without a failure the state is 0 and the text empty.
int32_t ULVEX_SIM_CALL ulvex_sim_output_state(char *buffer, size_t size) {
    const BackplaneGuard guard;
    Backplane &backplane = TheBackplane();
    int32_t state = 0;
    std::string text;
    const std::string waveform = backplane.GetTimeline().TakeWaveformFailure();
    if (!waveform.empty()) {
        state |= ULVEX_SIM_OUTPUT_VCD_FAILED;
        text = waveform;
    }
    // There may be no sink, which counts as no failure.
    auto *sink = backplane.GetTrace().Sink();
    const std::string trace = sink != nullptr ? sink->TakeFailure() : std::string{};
    if (!trace.empty()) {
        state |= ULVEX_SIM_OUTPUT_TRACE_FAILED;
        text += (text.empty() ? "" : "\n") + trace;
    }
    // The result of CopyText is not passed on, since the return value is taken by the state bits.
    ulvex::sim::CopyText(text, buffer, size);
    return state;
}

} // extern "C"
