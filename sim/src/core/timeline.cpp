/*
 * Gathers the signals changed within one instant and passes their closing values to the waveform
 * file and the record. The header's inline setters append ids to pending_; SettleInstant hands
 * them to whichever outputs are running and empties it when the clock moves on. Either output can
 * also be settled alone, as when it opens or stops, and pending_ then stays as it is for the
 * other. signals_, tags_ and recordLast_ are parallel, indexed by SignalId, and must grow and
 * clear together.
 */
#include "timeline.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace ulvex::sim {

SignalId Timeline::AddSignal(const std::string &scope, const std::string &name, unsigned width,
                             uint64_t initial, SignalTag tag) {
    for (SignalId id = 0; id < signals_.size(); ++id) {
        if (signals_[id].scope == scope && signals_[id].name == name) {
            // The width and initial value given now are ignored; a running record gets a fresh
            // start value under the new tag.
            tags_[id] = tag;
            RecordStartValue(id);
            return id;
        }
    }
    signals_.push_back({scope, name, width, initial});
    tags_.push_back(tag);
    recordLast_.push_back(initial);
    // resize may move the buffer, so pendingEnd_ is rebuilt from the count taken before it.
    const std::size_t pending = Pending().size();
    pending_.resize(2 * signals_.size() + PENDING_SPARE);
    pendingEnd_ = pending_.data() + pending;
    RecordStartValue(signals_.size() - 1);
    return signals_.size() - 1;
}

std::string Timeline::NameOf(const SignalTag &tag) const {
    for (SignalId id = 0; id < tags_.size(); ++id) {
        const SignalTag &own = tags_[id];
        if (own.slot == tag.slot && own.signal == tag.signal && own.index == tag.index) {
            return signals_[id].scope + "." + signals_[id].name;
        }
    }
    return {};
}

void Timeline::RecordStartValue(SignalId id) {
    if (!recorder_.Recording()) {
        return;
    }
    recorder_.Add(now_, tags_[id], signals_[id].value, ULVEX_SIM_CHANGE_INITIAL);
    recordLast_[id] = signals_[id].value;
}

void Timeline::DropRepeats() {
    std::vector<uint8_t> seen(signals_.size(), 0);
    // At most one entry per signal stays, so of 2n + 64 places at least n + 64 are free
    // afterwards.
    pendingEnd_ = std::remove_if(pending_.data(), pendingEnd_,
                                 [&seen](SignalId id) { return std::exchange(seen[id], 1) != 0; });
}

void Timeline::SettleWaveform() {
    if (vcd_.IsOpen()) {
        vcd_.Settle(now_, Pending(), signals_);
    }
}

void Timeline::SettleRecord() {
    if (!recorder_.Recording()) {
        return;
    }
    for (const SignalId id : Pending()) {
        const uint64_t value = signals_[id].value;
        if (value != recordLast_[id]) {
            recorder_.Add(now_, tags_[id], value, 0);
            // Stored at once, so a repeat of id later in Pending() adds nothing.
            recordLast_[id] = value;
        }
    }
}

void Timeline::SettleInstant() {
    SettleWaveform();
    SettleRecord();
    pendingEnd_ = pending_.data();
}

bool Timeline::OpenWaveform(const std::string &path, std::string &error) {
    SettleWaveform(); // the file open now, if any, closes
    return vcd_.Open(path, now_, signals_, error);
}

bool Timeline::StartWaveform(std::unique_ptr<OutputFile> file, std::string &error) {
    SettleWaveform();
    return vcd_.Start(std::move(file), now_, signals_, error);
}

void Timeline::StartRecording(std::size_t capacity) {
    recorder_.Start(now_, capacity);
    for (SignalId id = 0; id < signals_.size(); ++id) {
        RecordStartValue(id);
    }
}

void Timeline::StopRecording() {
    SettleRecord();
    recorder_.Stop();
}

void Timeline::Reset() {
    // Must come before signals_ is cleared, since the last instant's values are read from there.
    SettleWaveform();
    vcd_.Reset();
    recorder_.Reset();
    signals_.clear();
    events_.Clear();
    tags_.clear();
    pending_.assign(PENDING_SPARE, 0);
    pendingEnd_ = pending_.data();
    recordLast_.clear();
    now_ = 0;
    watchedElsewhere_ = false;
}

} // namespace ulvex::sim
