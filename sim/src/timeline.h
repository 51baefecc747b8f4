// Virtual time, and the signals whose values the modules drive over it.
//
// Time is in microseconds and moves only when the backplane is advanced, so
// every run is exact and repeatable. A module names its signals once (the
// same scope and name give back the same signal) and sets them as it runs;
// while a waveform file is open, every change goes into it, and while
// recording, every change of a tagged signal goes into the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "recorder.h"
#include "vcd_writer.h"

namespace ulvex::sim {

inline constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

using SignalId = std::size_t;

class Timeline {
  public:
    uint64_t Now() const { return now_; }
    // time must not lie before Now().
    void MoveTo(uint64_t time) { now_ = time; }

    // width 1 to 64. A signal named again keeps its id and value (and takes
    // the tag given now).
    SignalId AddSignal(const std::string &scope, const std::string &name, unsigned width,
                       uint64_t initial = 0, SignalTag tag = {});
    // Sets a signal at Now(); a change reaches the waveform file.
    void Set(SignalId id, uint64_t value);
    uint64_t Value(SignalId id) const { return signals_[id].value; }

    // Signals added while a file is open are not in that file.
    bool OpenWaveform(const char *path);
    void CloseWaveform() { vcd_.Close(); }
    bool WaveformOpen() const { return vcd_.IsOpen(); }

    // Starts a record at Now() with the values of every tagged signal.
    void StartRecording(std::size_t capacity);
    Recorder &GetRecorder() { return recorder_; }

    // Back to time 0 with no signals, no file and no record.
    void Reset();

  private:
    uint64_t now_ = 0;
    std::vector<VcdWriter::Variable> signals_;
    std::vector<SignalTag> tags_; // one per signal
    VcdWriter vcd_;
    Recorder recorder_;
};

} // namespace ulvex::sim
