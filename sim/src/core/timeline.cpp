#include "timeline.h"

#include <algorithm>

namespace ulvex::sim {

SignalId Timeline::AddSignal(const std::string &scope, const std::string &name, unsigned width,
                             uint64_t initial, SignalTag tag) {
    for (SignalId id = 0; id < signals_.size(); ++id) {
        if (signals_[id].scope == scope && signals_[id].name == name) {
            tags_[id] = tag;
            recorder_.Add(now_, tag, signals_[id].value, ULVEX_SIM_CHANGE_INITIAL);
            return id;
        }
    }
    signals_.push_back({scope, name, width, initial});
    tags_.push_back(tag);
    recorder_.Add(now_, tag, initial, ULVEX_SIM_CHANGE_INITIAL);
    return signals_.size() - 1;
}

void Timeline::Change(SignalId id, uint64_t value) {
    signals_[id].value = value;
    if (id < vcd_.VariableCount()) {
        vcd_.Change(now_, id, value);
    }
    if (recorder_.Recording()) {
        recorder_.Add(now_, tags_[id], value, 0);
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

bool Timeline::OpenWaveform(const std::string &path, std::string &error) {
    return vcd_.Open(path, now_, signals_, error);
}

bool Timeline::StartWaveform(std::unique_ptr<OutputFile> file, std::string &error) {
    return vcd_.Start(std::move(file), now_, signals_, error);
}

void Timeline::StartRecording(std::size_t capacity) {
    recorder_.Start(now_, capacity);
    for (SignalId id = 0; id < signals_.size(); ++id) {
        recorder_.Add(now_, tags_[id], signals_[id].value, ULVEX_SIM_CHANGE_INITIAL);
    }
}

void Timeline::Reset() {
    vcd_.Reset();
    recorder_.Reset();
    signals_.clear();
    events_.Clear();
    tags_.clear();
    now_ = 0;
    watchedElsewhere_ = false;
}

} // namespace ulvex::sim
