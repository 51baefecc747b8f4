/*
 * Turns a whole simulator session into text and back. SaveState writes the clock, the slot limit
 * and then the slots in order, with their module's records and scripted reads. Loading has two
 * stages: ParseState checks the text and builds the modules in a SavedState, and ApplyState then
 * moves them into the backplane, so a faulty text is found before the running session is touched.
 * SessionCodec holds the save and load of each module kind side by side; a pair must agree on the
 * order and number of values, as the records carry no field names.
 */
#include "session_state.h"

#include <charconv>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "encoder_module.h"
#include "module_factory.h"
#include "pwm_module.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

namespace {

// Indexed by module kind, both when saving and when parsing, so the order must match the
// ULVEX_SIM_ kind values.
constexpr std::string_view KIND_NAMES[] = {"empty", "pwm", "encoder"};
// The highest value of PwmWaveform::Phase (Stopped 0, High 1, Low 2). It bounds the number read
// before the cast to the enum, so a phase added there must raise it.
constexpr uint8_t LAST_PHASE = 2;
// The highest move form accepted before the cast to encoder_rules::Mode.
constexpr uint8_t LAST_FORM = 3;
// A queue of scripted reads longer than this is not a sound file.
constexpr std::size_t MAX_QUEUED = std::size_t{1} << 20;

// Collects the saved text, one record a line.
class Writer {
  public:
    // Values go through std::to_string, so a uint8_t is written as digits and not as a character.
    // Line("fixed", 5, 7) gives "fixed 5 7". Enums have to be cast to int by the caller.
    template <typename... Values> void Line(std::string_view name, Values... values) {
        text_.append(name);
        ((text_ += ' ', text_ += std::to_string(values)), ...);
        text_ += '\n';
    }
    void Raw(std::string_view line) {
        text_.append(line);
        text_ += '\n';
    }
    // Moves the text out, so it is the last call on a writer.
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

// The records of a saved state, one line each, words split at blanks.
class Reader {
  public:
    // Lines and words are views into text, which must outlive the reader and the words taken from
    // it. A newline at the very end adds no line, but a blank line in between counts as one.
    explicit Reader(std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            lines_.push_back(text.substr(0, end));
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        }
    }

    bool AtEnd() const { return next_ >= lines_.size(); }
    // The first word of the next line, without taking it.
    std::string_view PeekName() const {
        return AtEnd() ? std::string_view{} : Words(lines_[next_]).front();
    }
    // Takes the next line, which must be name and then exactly count words
    // (with orMore, at least count).
    bool Take(std::string_view name, std::size_t count, std::vector<std::string_view> &words,
              bool orMore = false) {
        if (AtEnd()) {
            return Fail("ends where " + std::string{name} + " was expected");
        }
        // The line is counted before it is checked, so that Fail, which reports next_, names this
        // line counting from 1. front() is valid even for a blank line, as Words returns at least
        // one word.
        words = Words(lines_[next_++]);
        if (words.front() != name) {
            return Fail("holds '" + std::string{words.front()} + "' where " + std::string{name} +
                        " was expected");
        }
        // With the name gone, words[0] is the record's first value.
        words.erase(words.begin());
        if (orMore ? words.size() < count : words.size() != count) {
            return Fail(std::string{name} + " needs " + std::to_string(count) + " values, not " +
                        std::to_string(words.size()));
        }
        return true;
    }
    // A number of type T in [low, high], else a fault naming what.
    template <typename T>
    bool Number(std::string_view word, T &out, std::string_view what, T low, T high) {
        T value{};
        // The whole word must be used up, so "12x" fails, as does a value too large for T, such as
        // 300 for a uint8_t. On failure out keeps its old value.
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc{} || end != word.data() + word.size() || value < low ||
            value > high) {
            return Fail(std::string{what} + " '" + std::string{word} + "' out of range");
        }
        out = value;
        return true;
    }
    template <typename T> bool Number(std::string_view word, T &out, std::string_view what) {
        return Number(word, out, what, std::numeric_limits<T>::lowest(),
                      std::numeric_limits<T>::max());
    }
    // Takes 0 or 1 and nothing else, where a plain conversion would let other numbers pass as
    // true.
    bool Flag(std::string_view word, bool &out, std::string_view what) {
        uint8_t value = 0;
        if (!Number<uint8_t>(word, value, what, 0, 1)) {
            return false;
        }
        out = value != 0;
        return true;
    }
    // Keeps the first fault, the one nearest the cause. It returns false so that a check can
    // report and leave in one statement.
    bool Fail(const std::string &message) {
        if (error_.empty()) {
            error_ = "line " + std::to_string(next_) + ": " + message;
        }
        return false;
    }
    const std::string &Error() const { return error_; }

  private:
    // Runs of blanks count as one separator, and blanks at either end are dropped.
    static std::vector<std::string_view> Words(std::string_view line) {
        std::vector<std::string_view> words;
        std::size_t i = 0;
        while (i < line.size()) {
            const std::size_t start = line.find_first_not_of(' ', i);
            if (start == std::string_view::npos) {
                break;
            }
            // Without a further blank find gives npos, and the minimum turns that into the end of
            // the line.
            const std::size_t end = std::min(line.find(' ', start), line.size());
            words.push_back(line.substr(start, end - start));
            i = end;
        }
        // A blank line becomes one empty word, so callers may use front() without a test; it then
        // fails the comparison with the expected name.
        if (words.empty()) {
            words.emplace_back();
        }
        return words;
    }

    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
    std::string error_;
};

} // namespace

// The one place that reaches into the modules' state for saving and loading.
class SessionCodec {
  public:
    // Writes one "pwm" line of 11 values, then the channels, then the outputs. A value added here
    // needs the same place in LoadPwm and a higher count in its Take.
    static void SavePwm(Writer &out, const PwmModule &pwm) {
        const PwmModuleRegisters &r = pwm.registers_;
        out.Line("pwm", pwm.firmwareVersion_, pwm.inputLines_, pwm.selectFailures_,
                 static_cast<int>(pwm.trigger_), r.selection, r.syncMask, r.trigger1Mask,
                 r.trigger2Mask, r.syncStarts, r.syncStops, static_cast<int>(pwm.zero_));
        for (std::size_t n = 0; n < pwm.channels_.size(); ++n) {
            const PwmChannel &c = pwm.channels_[n];
            out.Line("channel", n, c.highCount, c.lowCount, c.burstCount, c.config, c.starts);
        }
        for (std::size_t n = 0; n < pwm.outputs_.size(); ++n) {
            const PwmWaveform &w = pwm.outputs_[n];
            const PwmChannel &a = w.atStart_;
            // 12 values: the index, six for the waveform's own state and five for the registers
            // latched at its last start.
            out.Line("output", n, static_cast<int>(w.phase_), w.level_, w.next_, w.periodEnd_,
                     static_cast<int>(w.burst_), w.pulsesLeft_, a.highCount, a.lowCount,
                     a.burstCount, a.config, a.starts);
        }
    }

    // Fills pwm directly, so after a false return it may be half loaded and has to be dropped, as
    // ParseSlot does.
    static bool LoadPwm(Reader &in, PwmModule &pwm) {
        std::vector<std::string_view> w;
        PwmModuleRegisters &r = pwm.registers_;
        bool zeroFull = false;
        // The order of the tests matters: Take proves that the line has 11 values before any w[i]
        // is read, and the chain stops at the first fault.
        if (!in.Take("pwm", 11, w) || !in.Number(w[0], pwm.firmwareVersion_, "firmware") ||
            !in.Number(w[1], pwm.inputLines_, "inputs") ||
            !in.Number(w[2], pwm.selectFailures_, "select failures") ||
            !in.Flag(w[3], pwm.trigger_, "trigger") || !in.Number(w[4], r.selection, "selection") ||
            !in.Number(w[5], r.syncMask, "sync mask") ||
            !in.Number(w[6], r.trigger1Mask, "trigger mask") ||
            !in.Number(w[7], r.trigger2Mask, "trigger mask") ||
            !in.Number(w[8], r.syncStarts, "sync starts") ||
            !in.Number(w[9], r.syncStops, "sync stops") || !in.Flag(w[10], zeroFull, "zero pair")) {
            return false;
        }
        pwm.SetZeroPair(zeroFull ? pwm_rules::ZeroPair::Full : pwm_rules::ZeroPair::Empty);
        for (std::size_t n = 0; n < pwm.channels_.size(); ++n) {
            // The index must equal the position in the loop, so channels out of order, repeated or
            // left out are faults. The five words after it go to LoadChannel.
            if (!in.Take("channel", 6, w) || !Index(in, w[0], n) ||
                !LoadChannel(in, {w.begin() + 1, w.end()}, pwm.channels_[n])) {
                return false;
            }
        }
        for (std::size_t n = 0; n < pwm.outputs_.size(); ++n) {
            PwmWaveform &out = pwm.outputs_[n];
            // The phase is read as a number and range-checked here; the cast below it then yields
            // one of the enum's three values.
            uint8_t phase = 0;
            if (!in.Take("output", 12, w) || !Index(in, w[0], n) ||
                !in.Number<uint8_t>(w[1], phase, "phase", 0, LAST_PHASE) ||
                !in.Number<uint8_t>(w[2], out.level_, "level", 0, 1) ||
                !in.Number(w[3], out.next_, "next change") ||
                !in.Number(w[4], out.periodEnd_, "period end") ||
                !in.Flag(w[5], out.burst_, "burst") ||
                !in.Number(w[6], out.pulsesLeft_, "pulses left") ||
                !LoadChannel(in, {w.begin() + 7, w.end()}, out.atStart_)) {
                return false;
            }
            out.phase_ = static_cast<PwmWaveform::Phase>(phase);
        }
        return true;
    }

    // Saves a move by its start, rate, edge total and edges made. The stepping values derived from
    // these are left out, and RestoreEdgeTime works them out on loading.
    static void SaveEncoder(Writer &out, const EncoderModule &encoder) {
        out.Line("encoder", encoder.firmwareVersion_);
        for (std::size_t n = 0; n < encoder.axes_.size(); ++n) {
            const EncoderAxis &a = encoder.axes_[n];
            const EncoderMotion &m = a.motion_;
            out.Line("axis", n, a.config_, a.driven_, a.stuckMask_, a.stuckLevels_, a.counter_,
                     a.latch_, static_cast<int>(m.form_), static_cast<int>(m.up_), m.start_,
                     m.edgesPerSecond_, m.edges_, m.made_);
        }
    }

    static bool LoadEncoder(Reader &in, EncoderModule &encoder) {
        std::vector<std::string_view> w;
        if (!in.Take("encoder", 1, w) || !in.Number(w[0], encoder.firmwareVersion_, "firmware")) {
            return false;
        }
        for (std::size_t n = 0; n < encoder.axes_.size(); ++n) {
            EncoderAxis &a = encoder.axes_[n];
            EncoderMotion &m = a.motion_;
            uint8_t form = 0;
            // As a move makes them: a rate of at least one edge a second, and
            // never more edges than 2^32 steps of two edges.
            constexpr uint64_t MAX_EDGES = uint64_t{2} << 32U;
            // Two values depend on this order. The rate is held to at least 1 because
            // RestoreEdgeTime divides by it, and the edges made are limited by m.edges_, which
            // must have been read just before.
            if (!in.Take("axis", 13, w) || !Index(in, w[0], n) ||
                !in.Number<uint8_t>(w[1], a.config_, "configuration", 0, 7) ||
                !in.Number<uint8_t>(w[2], a.driven_, "driven lines", 0, 7) ||
                !in.Number<uint8_t>(w[3], a.stuckMask_, "stuck lines", 0, 7) ||
                !in.Number<uint8_t>(w[4], a.stuckLevels_, "stuck levels", 0, 7) ||
                !in.Number(w[5], a.counter_, "counter") || !in.Number(w[6], a.latch_, "latch") ||
                !in.Number<uint8_t>(w[7], form, "move form", 0, LAST_FORM) ||
                !in.Flag(w[8], m.up_, "move direction") ||
                !in.Number(w[9], m.start_, "move start") ||
                !in.Number<uint32_t>(w[10], m.edgesPerSecond_, "move rate", 1,
                                     EncoderMotion::MAX_RATE * 2) ||
                !in.Number<uint64_t>(w[11], m.edges_, "move edges", 0, MAX_EDGES) ||
                !in.Number<uint64_t>(w[12], m.made_, "move edges made", 0, m.edges_)) {
                return false;
            }
            m.form_ = static_cast<encoder_rules::Mode>(form);
            // Needs the rate, start and both edge counts, so it comes after all of them are
            // loaded.
            RestoreEdgeTime(m);
        }
        return true;
    }

    // A module laid out from a saved state schedules what it does next.
    static void Resume(Module &module) {
        // The kind decides the cast, which is not checked at run time: a module must report the
        // kind that matches its class.
        if (module.Kind() == ULVEX_SIM_PWM) {
            static_cast<PwmModule &>(module).Reschedule();
        } else if (module.Kind() == ULVEX_SIM_ENCODER) {
            static_cast<EncoderModule &>(module).Reschedule();
        }
    }

  private:
    // The stepping of edge times, worked out for the next edge as the move
    // would have it after made_ edges: k * 10^6 = quotient * rate + remainder.
    static void RestoreEdgeTime(EncoderMotion &m) {
        // At 3 edges a second the steps are 333333 whole and 1 part. For the first edge scaled is
        // 1000000, giving quotient 333333 and remainder 1, so the edge is due at start + 333334.
        // For the third, 3000000 divides evenly and it is due at start + 1000000.
        constexpr uint64_t US_PER_SECOND = 1000000;
        m.wholeStep_ = static_cast<uint32_t>(US_PER_SECOND / m.edgesPerSecond_);
        m.partStep_ = static_cast<uint32_t>(US_PER_SECOND % m.edgesPerSecond_);
        // At most 2^33 + 1 edges: the product stays far below 2^64.
        const uint64_t scaled = (m.made_ + 1) * US_PER_SECOND;
        m.quotient_ = scaled / m.edgesPerSecond_;
        m.remainder_ = static_cast<uint32_t>(scaled % m.edgesPerSecond_);
        // Rounded up to a whole microsecond, so that an edge is not made before its exact time.
        const uint64_t offset = m.quotient_ + (m.remainder_ != 0 ? 1 : 0);
        // A move with all its edges made has nothing due, hence NEVER. An edge still to come that
        // would pass the end of the clock is held at NEVER - 1, which keeps it distinct from a
        // finished move.
        m.next_ = m.made_ >= m.edges_             ? NEVER
                  : offset > NEVER - 1 - m.start_ ? NEVER - 1
                                                  : m.start_ + offset;
    }

    // Both bounds are the expected index, so one range check serves as a test for equality and
    // reports a mismatch as out of range.
    static bool Index(Reader &in, std::string_view word, std::size_t expected) {
        std::size_t index = 0;
        return in.Number(word, index, "index", expected, expected);
    }

    // w must hold five words. Both callers ensure it through Take: 6 values less the index for a
    // channel line, 12 less the first seven for an output line.
    static bool LoadChannel(Reader &in, const std::vector<std::string_view> &w,
                            PwmChannel &channel) {
        return in.Number(w[0], channel.highCount, "high count") &&
               in.Number(w[1], channel.lowCount, "low count") &&
               in.Number(w[2], channel.burstCount, "burst count") &&
               in.Number(w[3], channel.config, "configuration") &&
               in.Number(w[4], channel.starts, "starts");
    }
};

// slot must be a valid index, as it is not checked here. A slot without a module counts as empty.
int32_t SavedState::KindAt(int32_t slot) const {
    const auto &module = modules[static_cast<std::size_t>(slot)];
    return module ? module->Kind() : ULVEX_SIM_EMPTY;
}

// The backplane is only read, so saving leaves the session as it was.
std::string SaveState(const Backplane &backplane) {
    Writer out;
    out.Raw(std::string{SESSION_FORMAT} + " " + std::to_string(SESSION_VERSION));
    out.Line("clock", backplane.GetTimeline().Now());
    out.Line("slot_limit", backplane.SlotLimit());
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        const Slot &at = backplane.At(slot);
        const int32_t kind = at.module ? at.module->Kind() : ULVEX_SIM_EMPTY;
        // An empty slot gets its line too, since ParseState expects one for each slot number in
        // turn.
        out.Raw("slot " + std::to_string(slot) + " " +
                std::string{KIND_NAMES[static_cast<std::size_t>(kind)]});
        if (kind == ULVEX_SIM_PWM) {
            SessionCodec::SavePwm(out, static_cast<const PwmModule &>(*at.module));
        } else if (kind == ULVEX_SIM_ENCODER) {
            SessionCodec::SaveEncoder(out, static_cast<const EncoderModule &>(*at.module));
        }
        // One register may have both a fixed value and a queue, and then gets two lines.
        for (const auto &[reg, scripted] : at.scripted) {
            if (scripted.fixed) {
                out.Line("fixed", reg, *scripted.fixed);
            }
            // An empty queue is left out, as the parser wants a count of at least 1. The values 7
            // and 9 queued for register 5 give "queued 5 2 7 9".
            if (!scripted.queued.empty()) {
                std::string line =
                    "queued " + std::to_string(reg) + " " + std::to_string(scripted.queued.size());
                for (const uint32_t value : scripted.queued) {
                    line += " " + std::to_string(value);
                }
                out.Raw(line);
            }
        }
    }
    // Marks the text as complete: a file cut off at a line break would otherwise pass for a
    // shorter one.
    out.Raw("end");
    return out.Take();
}

namespace {

// Reads scripted lines for as long as they last. The first line with another name is left in place
// for the caller, so an unknown name is reported there and not here. A second "fixed" line for a
// register replaces the first, while a second "queued" line adds to the queue.
bool ParseScripted(Reader &in, std::map<uint32_t, ScriptedRead> &scripted) {
    std::vector<std::string_view> w;
    for (;;) {
        const std::string_view name = in.PeekName();
        uint32_t reg = 0;
        if (name == "fixed") {
            uint32_t value = 0;
            if (!in.Take("fixed", 2, w) ||
                !in.Number<uint32_t>(w[0], reg, "register", 0, SLOT_WINDOW - 1) ||
                !in.Number(w[1], value, "value")) {
                return false;
            }
            scripted[reg].fixed = value;
        } else if (name == "queued") {
            std::size_t count = 0;
            // The number of values is known only once the count is read, so Take asks for at least
            // the register and the count, and the exact length is tested afterwards.
            if (!in.Take("queued", 2, w, true) ||
                !in.Number<uint32_t>(w[0], reg, "register", 0, SLOT_WINDOW - 1) ||
                !in.Number<std::size_t>(w[1], count, "count", 1, MAX_QUEUED)) {
                return false;
            }
            // For "queued 5 2 7 9" w holds four words, matching a count of 2. The count was
            // limited to MAX_QUEUED first, so the addition cannot wrap.
            if (w.size() != count + 2) {
                return in.Fail("queued holds " + std::to_string(w.size() - 2) + " values, not " +
                               std::to_string(count));
            }
            auto &queued = scripted[reg].queued;
            for (std::size_t i = 0; i < count; ++i) {
                uint32_t value = 0;
                if (!in.Number(w[i + 2], value, "queued value")) {
                    return false;
                }
                queued.push_back(value);
            }
        } else {
            return true;
        }
    }
}

// Reads a slot line, the records of the module it names and then its scripted reads. The number
// must be slot itself, which holds the slots to ascending order without gaps.
bool ParseSlot(Reader &in, int32_t slot, SavedState &state) {
    std::vector<std::string_view> w;
    int32_t number = 0;
    if (!in.Take("slot", 2, w) || !in.Number(w[0], number, "slot", slot, slot)) {
        return false;
    }
    // Stays -1 for a name not in the table, which ends in the unknown module fault below.
    int32_t kind = -1;
    for (std::size_t k = 0; k < std::size(KIND_NAMES); ++k) {
        if (w[1] == KIND_NAMES[k]) {
            kind = static_cast<int32_t>(k);
        }
    }
    auto &module = state.modules[static_cast<std::size_t>(slot)];
    if (kind == ULVEX_SIM_PWM) {
        auto pwm = std::make_unique<PwmModule>();
        if (!SessionCodec::LoadPwm(in, *pwm)) {
            return false;
        }
        // Handed over only after a full load, so state holds no half-loaded module.
        module = std::move(pwm);
    } else if (kind == ULVEX_SIM_ENCODER) {
        auto encoder = std::make_unique<EncoderModule>();
        if (!SessionCodec::LoadEncoder(in, *encoder)) {
            return false;
        }
        module = std::move(encoder);
    } else if (kind != ULVEX_SIM_EMPTY) {
        return in.Fail("unknown module '" + std::string{w[1]} + "'");
    }
    return ParseScripted(in, state.scripted[static_cast<std::size_t>(slot)]);
}

} // namespace

// Returns true only if the whole text was read without a fault. Otherwise error names the first
// fault and state may be partly filled, so it must not be applied.
bool ParseState(std::string_view text, SavedState &state, std::string &error) {
    Reader in(text);
    std::vector<std::string_view> w;
    uint32_t version = 0;
    bool sound = in.Take(SESSION_FORMAT, 1, w) && in.Number(w[0], version, "version");
    // Tested before the rest, so that a file in another version is reported as such and not as a
    // puzzling fault in some later line.
    if (sound && version != SESSION_VERSION) {
        sound = in.Fail("version " + std::to_string(version) +
                        " of the format; this simulator reads version " +
                        std::to_string(SESSION_VERSION));
    }
    // The clock must lie below NEVER, the value that stands for no event at all.
    sound = sound && in.Take("clock", 1, w) &&
            in.Number(w[0], state.clock, "clock", uint64_t{0}, NEVER - 1) &&
            in.Take("slot_limit", 1, w) && in.Number(w[0], state.slotLimit, "slot limit");
    for (int32_t slot = 0; sound && slot < SLOT_COUNT; ++slot) {
        sound = ParseSlot(in, slot, state);
    }
    sound = sound && in.Take("end", 0, w);
    // One newline after "end" is accepted, as it adds no line; a further blank line is a fault.
    if (sound && !in.AtEnd()) {
        sound = in.Fail("text after the end");
    }
    if (!sound) {
        error = in.Error();
    }
    return sound;
}

// Expects a state that ParseState accepted. Modules and scripted reads are moved out of it, so it
// can be applied once.
void ApplyState(Backplane &backplane, SavedState &state) {
    backplane.Reset();
    // The clock is set before the saved modules are placed, so Resume runs with the saved time
    // already in force.
    backplane.GetTimeline().MoveTo(state.clock);
    backplane.SetSlotLimit(state.slotLimit);
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        const auto index = static_cast<std::size_t>(slot);
        backplane.Place(slot, std::move(state.modules[index]));
        backplane.At(slot).scripted = std::move(state.scripted[index]);
        // Fetched from the slot again, since the pointer in state is empty after the move. Resume
        // comes last, when the module has its place and its scripted reads.
        if (Module *module = backplane.At(slot).module.get()) {
            SessionCodec::Resume(*module);
        }
    }
}

} // namespace ulvex::sim
