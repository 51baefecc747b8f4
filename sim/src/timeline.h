// Virtual time, and the signals whose values the modules drive over it.
//
// Time is in microseconds and moves only when the backplane is advanced, so
// every run is exact and repeatable. A module names its signals once (the
// same scope and name give back the same signal) and sets them as it runs;
// while a waveform file is open, every change goes into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "vcd_writer.h"

namespace ulvex::sim {

inline constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

using SignalId = std::size_t;

class Timeline {
  public:
    uint64_t Now() const { return now_; }
    // time must not lie before Now().
    void MoveTo(uint64_t time) { now_ = time; }

    // width 1 to 64. A signal named again keeps its id and value.
    SignalId AddSignal(const std::string &scope, const std::string &name, unsigned width,
                       uint64_t initial = 0);
    // Sets a signal at Now(); a change reaches the waveform file.
    void Set(SignalId id, uint64_t value);
    uint64_t Value(SignalId id) const { return signals_[id].value; }

    // Signals added while a file is open are not in that file. false, with
    // the reason in error, when the file cannot be written.
    bool OpenWaveform(const std::string &path, std::string &error);
    bool StartWaveform(std::unique_ptr<OutputFile> file, std::string &error);
    void CloseWaveform() { vcd_.Close(); }
    bool WaveformOpen() const { return vcd_.IsOpen(); }
    const std::string &WaveformPath() const { return vcd_.Path(); }
    // How the waveform file failed, or "" (VcdWriter::TakeFailure).
    std::string TakeWaveformFailure() { return vcd_.TakeFailure(); }

    // Back to time 0 with no signals and no file.
    void Reset();

  private:
    uint64_t now_ = 0;
    std::vector<VcdWriter::Variable> signals_;
    VcdWriter vcd_;
};

} // namespace ulvex::sim
