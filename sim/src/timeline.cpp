#include "timeline.h"

#include <algorithm>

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

void Timeline::Change(SignalId id, uint64_t value) {
    signals_[id].value = value;
    if (id < vcd_.VariableCount()) {
        vcd_.Change(now_, id, value);
    }
}

std::optional<EventQueue::Event> Timeline::NextDue(uint64_t end) {
    const EventQueue::Event event = events_.Next();
    if (event.time > end) {
        return std::nullopt;
    }
    now_ = std::max(now_, event.time);
    return event;
}

bool Timeline::OpenWaveform(const char *path) {
    return vcd_.Open(path, now_, signals_);
}

void Timeline::Reset() {
    vcd_.Close();
    signals_.clear();
    events_.Clear();
    now_ = 0;
}

} // namespace ulvex::sim
