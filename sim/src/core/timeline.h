// Virtual time, the changes the modules have scheduled on it, and the
// signals whose values the modules drive over it.
//
// Time is in microseconds and moves only when the backplane is advanced, so
// every run is exact and repeatable. A module schedules the time of its next
// change and is called back then. It names its signals once (the same scope
// and name give back the same signal) and sets them as it runs; while a
// waveform file is open, every change goes into it, and while recording,
// every change of a tagged signal goes into the record.
//
// Both take a signal's value at the end of each instant: a signal set
// several times at one time (a pulse begun and ended in the same
// microsecond, as by a stop on a period boundary) changes there once, or not
// at all. An instant ends when the clock moves on; until then a later call
// may still set its signals, so its changes wait, and go into the file when
// it closes and into the record when recording stops. The file's first
// values are those at the end of the instant it opened in; the record's
// start values those at its start, followed by a change where the instant
// ended otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "event_queue.h"
#include "recorder.h"
#include "vcd_writer.h"

namespace ulvex::sim {

using SignalId = std::size_t;

class Timeline {
  public:
    Timeline() = default;
    Timeline(const Timeline &) = delete;
    Timeline &operator=(const Timeline &) = delete;
    // The waveform file takes the last instant's changes as it closes.
    ~Timeline() { SettleWaveform(); }

    uint64_t Now() const { return now_; }
    // time must not lie before Now().
    void MoveTo(uint64_t time) {
        if (time != now_) {
            EndInstant();
        }
        now_ = time;
    }

    // The next change of slot's module falls at time (NEVER: none),
    // replacing the one scheduled before.
    void Schedule(int32_t slot, uint64_t time) { events_.Schedule(slot, time); }
    // The earliest change due by end, with the clock moved to its time; none
    // if there is none. The module schedules its next one as it runs; Done
    // takes the change out if it did not. Inline: once a change.
    std::optional<EventQueue::Event> NextDue(uint64_t end) {
        const EventQueue::Event event = events_.Next();
        if (event.time > end) {
            return std::nullopt;
        }
        if (event.time > now_) {
            EndInstant();
            now_ = event.time;
        }
        return event;
    }
    void Done(const EventQueue::Event &event) {
        if (events_.Pending(event.slot) <= event.time) {
            events_.Schedule(event.slot, NEVER);
        }
    }

    // width 1 to 64. A signal named again keeps its id and value (and takes
    // the tag given now).
    SignalId AddSignal(const std::string &scope, const std::string &name, unsigned width,
                       uint64_t initial = 0, SignalTag tag = {});
    // Sets a signal at Now(); a change reaches the waveform file. Inline:
    // the models set their signals after every change, mostly to the value
    // they already hold.
    void Set(SignalId id, uint64_t value) {
        const VcdWriter::Variable &signal = signals_[id];
        if (signal.width < 64) {
            value &= (uint64_t{1} << signal.width) - 1;
        }
        if (signal.value != value) {
            Change(id, value);
        }
    }
    // As Set, for a value within the signal's width already (a line's
    // level, a 32-bit count): no mask, and no 64-bit shift on 32-bit x86.
    void SetFitting(SignalId id, uint32_t value) {
        if (signals_[id].value != value) {
            Change(id, value);
        }
    }
    uint64_t Value(SignalId id) const { return signals_[id].value; }

    // Signals added while a file is open are not in that file. false, with
    // the reason in error, when the file cannot be written.
    bool OpenWaveform(const std::string &path, std::string &error);
    bool StartWaveform(std::unique_ptr<OutputFile> file, std::string &error);
    void CloseWaveform() {
        SettleWaveform();
        vcd_.Close();
    }
    // Counts (and any signal wider than a bit) as one-bit signals in the
    // files opened from now on, until Reset (vcd_counts = bits).
    void SetWaveformCountsAsBits(bool on) { vcd_.SetVectorsAsBits(on); }
    bool WaveformOpen() const { return vcd_.IsOpen(); }
    const std::string &WaveformPath() const { return vcd_.Path(); }
    // How the waveform file failed, or "" (VcdWriter::TakeFailure).
    std::string TakeWaveformFailure() { return vcd_.TakeFailure(); }

    // Whether something sees the signals change one by one: a waveform
    // file, the record, or what the backplane names (SetWatchedElsewhere).
    // While nothing does, a model may make a run of changes at once, each
    // signal showing only where the run leaves it.
    bool ChangesWatched() const {
        return watchedElsewhere_ || vcd_.IsOpen() || recorder_.Recording();
    }
    void SetWatchedElsewhere(bool watched) { watchedElsewhere_ = watched; }

    // "scope.name" of the signal tagged so, or "" when there is none.
    std::string NameOf(const SignalTag &tag) const;

    // Starts a record at Now() with the values of every tagged signal.
    void StartRecording(std::size_t capacity);
    // Stops it, with the changes of this instant made so far.
    void StopRecording();
    // Reading only: entries go in through the timeline.
    const Recorder &GetRecorder() const { return recorder_; }

    // Back to time 0 with no signals, no changes scheduled, no file and no
    // record.
    void Reset();

  private:
    // Inline, the test and the store: the models' every change comes here.
    void Change(SignalId id, uint64_t value) {
        // With neither a file nor a record the instant needs no keeping:
        // each starts from the values as they are when it opens.
        if (vcd_.IsOpen() || recorder_.Recording()) {
            KeepChanged(id);
        }
        signals_[id].value = value;
    }
    // id among the signals changed this instant. Inline too: while a file
    // or the record watches, every change comes here.
    void KeepChanged(SignalId id) {
        if (pendingEnd_ == std::to_address(pending_.end())) [[unlikely]] {
            DropRepeats();
        }
        *pendingEnd_++ = id;
    }
    // The record gives id's value now as where it starts from.
    void RecordStartValue(SignalId id);
    // The instant's changes so far into the waveform file, or the record.
    void SettleWaveform();
    void SettleRecord();
    // Both, and a new instant begins. Inline: the clock moves at every
    // change a module makes, mostly with nothing to settle.
    void EndInstant() {
        if (pendingEnd_ != pending_.data() || vcd_.DumpPending()) {
            SettleInstant();
        }
    }
    void SettleInstant();

    uint64_t now_ = 0;
    bool watchedElsewhere_ = false;
    EventQueue events_;
    std::vector<VcdWriter::Variable> signals_;
    std::vector<SignalTag> tags_; // one per signal
    // The signals changed in the current instant, in order, once a change
    // (a signal set twice is there twice), up to pendingEnd_. The waveform
    // file and the record each compare a signal's value at the end of the
    // instant with the last they hold of it, so a signal shows once, where
    // it was first set, and a signal set back to where it began not at all.
    // Its size is fixed (twice the signals and PENDING_SPARE): when it is
    // full it keeps the first of each signal alone, so that an instant of
    // many changes stays bounded.
    static constexpr std::size_t PENDING_SPARE = 64;
    std::vector<SignalId> pending_ = std::vector<SignalId>(PENDING_SPARE);
    SignalId *pendingEnd_ = pending_.data();
    std::span<const SignalId> Pending() const {
        return {pending_.data(), static_cast<std::size_t>(pendingEnd_ - pending_.data())};
    }
    // Room for one more: the repeats dropped.
    void DropRepeats();
    std::vector<uint64_t> recordLast_; // one per signal: its last value in the record
    VcdWriter vcd_;
    Recorder recorder_;
};

} // namespace ulvex::sim
