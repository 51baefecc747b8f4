/*
 * Keeps a table of named signals, where a signal's id is its index, and passes each change of
 * value to the waveform writer with the current time. Opening a waveform hands over the table as
 * it stands. A reset empties the table, so ids obtained earlier must not be used after it.
 */
#include "timeline.h"

namespace ulvex::sim {

SignalId Timeline::AddSignal(const std::string &scope, const std::string &name, unsigned width,
                             uint64_t initial) {
    for (SignalId id = 0; id < signals_.size(); ++id) {
        if (signals_[id].scope == scope && signals_[id].name == name) {
            return id;
        }
    }
    signals_.push_back({scope, name, width, initial});
    return signals_.size() - 1;
}

void Timeline::Set(SignalId id, uint64_t value) {
    VcdWriter::Variable &signal = signals_[id];
    // A shift by 64 would be undefined, so full-width values skip the mask. With width 4, 0x1F is
    // stored as 0xF.
    if (signal.width < 64) {
        value &= (uint64_t{1} << signal.width) - 1;
    }
    if (signal.value == value) {
        return;
    }
    signal.value = value;
    if (id < vcd_.VariableCount()) {
        vcd_.Change(now_, id, value);
    }
}

bool Timeline::OpenWaveform(const std::string &path, std::string &error) {
    return vcd_.Open(path, now_, signals_, error);
}

bool Timeline::StartWaveform(std::unique_ptr<OutputFile> file, std::string &error) {
    return vcd_.Start(std::move(file), now_, signals_, error);
}

void Timeline::Reset() {
    vcd_.Reset();
    signals_.clear();
    now_ = 0;
}

} // namespace ulvex::sim
