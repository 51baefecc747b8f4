// kovctl watch ...: reads at an interval until interrupted (or --count
// reads), one line per read with its time. On the simulated backplane each
// interval also advances the virtual clock, so motion set up with sim move
// shows; elsewhere the time is the wall clock's since the first read.
// Through a session's owner the client repeats one sample at a time
// (commands/watch_step.h).
#include <array>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "commands/groups.h"
#include "commands/interrupt.h"
#include "commands/sim_library.h"
#include "commands/watch_step.h"
#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "results/output.h"
#include "table/command.h"
#include "table/operands.h"
#include "ulvex_sim.h"

namespace kovctl {

namespace {

constexpr uint64_t DEFAULT_INTERVAL_MS = 500;
// An hour: longer waits are not a watch, and the sum stays far from overflow.
constexpr uint64_t MAX_INTERVAL_MS = 3'600'000;
// Also the fallback of --count. Repeat and Step test for it before they compare with the count:
// taken as a plain limit, 0 would leave Repeat without a single read.
constexpr uint64_t FOREVER = 0;
constexpr uint64_t US_PER_MS = 1000;

enum class Form { TEXT, JSON, CSV };

// One watch's options, read once. The Sampler keeps only a reference to it, so the handler's local
// Schedule has to outlive the Sampler.
struct Schedule {
    uint64_t intervalMs;
    uint64_t count; // FOREVER: until interrupted
    Form form;
};

Schedule TakeSchedule(const Context &context, const Values &values) {
    const bool csv = values.OptionValue("--csv") != 0;
    return {values.OptionValue("--interval"), values.OptionValue("--count"),
            csv            ? Form::CSV
            : context.json ? Form::JSON
                           : Form::TEXT};
}

// The time of each sample: the simulated backplane's clock, advanced by the
// interval before every sample but the first, or the wall clock.
class Clock {
  public:
    // The simulator's functions are looked up by name when the program runs. start_ is taken here
    // as well, so wall time counts from the making of the Sampler, just before the first read.
    Clock()
        : advance_(SimCast<decltype(&ulvex_sim_advance)>(FindSimFunction("ulvex_sim_advance"))),
          now_(SimCast<decltype(&ulvex_sim_now)>(FindSimFunction("ulvex_sim_now"))),
          start_(std::chrono::steady_clock::now()) {}

    // Both functions are needed: with only one, the clock could be moved but not read, or read but
    // not moved, so the wall clock serves instead.
    bool Virtual() const { return advance_ != nullptr && now_ != nullptr; }
    void Advance(uint64_t microseconds) const {
        if (Virtual()) {
            advance_(microseconds);
        }
    }
    uint64_t NowUs() const {
        if (Virtual()) {
            return now_();
        }
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    }
    std::string_view Name() const { return Virtual() ? "virtual" : "wall"; }
    // The wall clock's start, carried from one sample to the next.
    int64_t StartNs() const {
        // Counted from the steady clock's own epoch, which is no calendar date, so the number is
        // only good for handing back to StartAt.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(start_.time_since_epoch())
            .count();
    }
    void StartAt(int64_t ns) {
        start_ = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    }

  private:
    decltype(&ulvex_sim_advance) advance_;
    decltype(&ulvex_sim_now) now_;
    std::chrono::steady_clock::time_point start_;
};

// A CSV cell: a value as JSON writes it, an array's items between spaces.
std::string CsvCell(const Json &value) {
    if (!value.is_array()) {
        return JsonText(value);
    }
    // The array [1,0,1] becomes 1 0 1: without commas it stays in one column of the row. The empty
    // cell marks the first item, which gets no space before it.
    std::string cell;
    for (const Json &item : value) {
        cell += (cell.empty() ? "" : " ") + JsonText(item);
    }
    return cell;
}

// Repeat calls the handler's read, which calls back into Sample when the driver answered and Fail
// when it did not, and whose exit code decides whether another read may follow. The context,
// command, values and schedule are held by reference and must outlive the object.
class Sampler {
  public:
    Sampler(Context &context, const Command &command, const Values &values,
            const Schedule &schedule)
        : context_(context), command_(command), values_(values), schedule_(schedule) {}

    // Says how time goes, on standard error.
    void Announce() const {
        if (schedule_.form == Form::JSON || context_.quiet) {
            return;
        }
        *context_.err << context_.where << "kovctl " << FullName(command_) << ": ";
        if (clock_.Virtual()) {
            *context_.err << "each sample advances the simulated backplane's clock by "
                          << schedule_.intervalMs * US_PER_MS << " us";
        } else {
            *context_.err << "wall-clock time, a sample every " << schedule_.intervalMs << " ms";
        }
        *context_.err << (schedule_.count == FOREVER ? ", until Ctrl-C" : "") << "\n";
        context_.err->flush();
    }

    // One sample: fields as a result has them (a field without a label is
    // not in the text line), with the read's status.
    void Sample(const std::vector<Field> &fields, int32_t status, const kov_status_text &text) {
        const uint64_t now = clock_.NowUs();
        if (context_.quiet) {
            return; // a watch that only says a failure
        }
        std::ostream &out = *context_.out;
        switch (schedule_.form) {
        case Form::TEXT: {
            out << now << " us:";
            // Turns into a comma after the first labelled field, so a field left out leaves no
            // gap: in "1500 us: count 7, position 7" signed_count was skipped between the two.
            const char *separator = " ";
            for (const Field &field : fields) {
                if (!field.label.empty()) {
                    out << separator << field.label << " " << field.text;
                    separator = ", ";
                }
            }
            out << "\n";
            break;
        }
        case Form::JSON: {
            Json sample{
                {"command", FullName(command_)}, {"clock", clock_.Name()}, {"time_us", now}};
            // Fields lie beside the keys set above in one flat object, and assigning replaces, so
            // a field's key must not be command, clock, time_us or one of the status keys written
            // below.
            for (const Field &field : fields) {
                sample[field.key] = field.value;
            }
            sample["status"] = status;
            sample["status_name"] = text.name;
            sample["status_meaning"] = text.meaning;
            WriteJson(out, Located(context_, sample));
            out << "\n";
            break;
        }
        case Form::CSV:
            // The column names come from the first sample's fields, so later samples must bring
            // the same fields in the same order.
            if (!headed_) {
                out << "time_us,clock";
                for (const Field &field : fields) {
                    out << "," << field.key;
                }
                out << "\n";
                headed_ = true;
            }
            out << now << "," << clock_.Name();
            for (const Field &field : fields) {
                out << "," << CsvCell(field.value);
            }
            out << "\n";
            break;
        }
        out.flush();
    }

    // Calls read once per interval; stops early on an interrupt or when read
    // answers a failing exit code. A sample step of the owner's client reads
    // once.
    template <typename Read> int Repeat(Read read) {
        if (WatchStep *step = ActiveWatchStep()) {
            return Step(*step, read);
        }
        Announce();
        int exitCode = EXIT_OK;
        for (uint64_t n = 0; schedule_.count == FOREVER || n < schedule_.count; ++n) {
            // Waits lie between reads only: --count 3 at 500 ms waits twice, and the loop ends
            // straight after the third read.
            if (n > 0) {
                SleepUnlessInterrupted(std::chrono::milliseconds(schedule_.intervalMs));
                clock_.Advance(schedule_.intervalMs * US_PER_MS);
            }
            // Looked at after the wait, so that Ctrl-C during the sleep prevents the next read.
            // exitCode is still EXIT_OK here, so an interrupted watch counts as a success.
            if (Interrupted()) {
                break;
            }
            exitCode = read();
            if (exitCode != EXIT_OK) {
                break;
            }
        }
        return exitCode;
    }

    // Does one turn of Repeat's loop, with nothing kept in memory between turns: step.state holds
    // the wall clock's start in nanoseconds, a space and the read's own text. A start of 9000 with
    // the text 42 42 travels as 9000 42 42.
    template <typename Read> int Step(WatchStep &step, Read read) {
        step.intervalMs = schedule_.intervalMs;
        std::istringstream carried(step.state);
        if (step.index == 0) {
            Announce();
        } else {
            // The Sampler is new for this sample, so headed_ has to be set here or each CSV row
            // would get its own header.
            headed_ = true;
            int64_t startNs = 0;
            carried >> startNs;
            clock_.StartAt(startNs);
            clock_.Advance(schedule_.intervalMs * US_PER_MS);
        }
        // Skips the space after the start and takes the rest of the line whole, inner spaces
        // included. When nothing is left, carried_ stays empty.
        std::getline(carried >> std::ws, carried_);
        const int exitCode = read();
        // index counts from 0: with --count 3 the sample at index 2 gives 3 < 3, so it is the
        // last. A failed read ends the watch whatever the count.
        step.more =
            exitCode == EXIT_OK && (schedule_.count == FOREVER || step.index + 1 < schedule_.count);
        // Put together after the read, which may have replaced carried_ with what the next sample
        // needs.
        step.state = std::to_string(clock_.StartNs()) + " " + carried_;
        return exitCode;
    }

    // What a read keeps for the next sample of a step (see Step).
    std::string &Carried() { return carried_; }

    // A failing status ends the watch, reported as any command reports it.
    int Fail(int32_t status, const kov_status_text &text) {
        Report report(context_, command_, values_);
        report.Status(status, text);
        return report.Finish();
    }

  private:
    Context &context_;
    const Command &command_;
    const Values &values_;
    const Schedule &schedule_;
    Clock clock_;
    bool headed_ = false;
    std::string carried_;
};

// The tracker lives outside the read, so in Repeat's loop it simply persists. In a step the
// handler starts afresh, and the tracker is rebuilt from the carried text.
int WatchEncoder(Context &context, const Command &command, const Values &values) {
    const Schedule schedule = TakeSchedule(context, values);
    const int32_t slot = values.Int(0);
    const int32_t axis = values.Int(1);
    bool started = false;
    kov_position_tracker tracker{};
    Sampler sampler(context, command, values, schedule);
    return sampler.Repeat([&]() -> int {
        std::istringstream carried(sampler.Carried());
        // Both numbers must parse. On the first read the text is empty, started stays false, and
        // the tracker is started from the count instead of updated.
        if (long long position = 0; carried >> position >> tracker.last_count) {
            tracker.position = position;
            started = true;
        }
        uint32_t count = 0;
        int32_t first = 0;
        int32_t second = 0;
        int32_t index = 0;
        int32_t status = kov_Ostrin_Read32BitEncoder(slot, axis, &count);
        if (status == 0) {
            status = kov_Ostrin_GetLineStatus(slot, axis, &first, &second, &index);
        }
        if (status != 0) {
            return sampler.Fail(status, kov_status_text_of(KOV_LIBRARY_OSTRIN, status));
        }
        int64_t position = 0;
        if (started) {
            position = kov_tracker_update(&tracker, count);
        } else {
            kov_tracker_start(&tracker, count);
            position = tracker.position;
            started = true;
        }
        sampler.Carried() =
            std::to_string(tracker.position) + " " + std::to_string(tracker.last_count);
        const auto number = [](std::string_view key, auto value) {
            return Field{std::string{key}, std::string{key}, std::to_string(value), value};
        };
        // signed_count is the same 32 bits taken as signed: a count of 4294967295 gives -1. With
        // no label it appears in JSON and CSV but not in the text line.
        sampler.Sample({number("count", count),
                        {"", "signed_count", "", static_cast<int32_t>(count)},
                        number("position", position),
                        number("first", first),
                        number("second", second),
                        number("index", index)},
                       status, kov_status_text_of(KOV_LIBRARY_OSTRIN, status));
        return EXIT_OK;
    });
}

int WatchInputs(Context &context, const Command &command, const Values &values) {
    const Schedule schedule = TakeSchedule(context, values);
    const int32_t slot = values.Int(0);
    Sampler sampler(context, command, values, schedule);
    return sampler.Repeat([&]() -> int {
        int32_t value = 0;
        std::array<int32_t, KOV_VARNEL_INPUT_COUNT> states{};
        const int16_t status = kov_Varnel_GetDI(slot, &value, states.data());
        if (status != 0) {
            return sampler.Fail(status, kov_status_text_of(KOV_LIBRARY_VARNEL, status));
        }
        std::string bits;
        // In array order, so input 0 is the leftmost digit: states 1,0,0,0,0,0,0,0 give 10000000.
        // Any nonzero state counts as 1.
        for (const int32_t state : states) {
            bits += state != 0 ? '1' : '0';
        }
        sampler.Sample(
            {{"inputs", "inputs",
              "0x" + Hex(static_cast<uint32_t>(value), 2) + " (0..7: " + bits + ")", value},
             {"", "input_states", "", states}},
            status, kov_status_text_of(KOV_LIBRARY_VARNEL, status));
        return EXIT_OK;
    });
}

constexpr std::string_view WATCH_DETAILS =
    "Reads every MS milliseconds (500; with a unit: -i 250ms, --interval=1s)\n"
    "N times, or with --count 0 (the default) until Ctrl-C; one line a read,\n"
    "with its time in microseconds. On the simulated backplane each interval\n"
    "also advances the virtual clock by MS milliseconds (as sim advance does)\n"
    "and the time is the virtual clock's; elsewhere it is the wall clock's\n"
    "since the first read. --json prints one object a read, --csv a header\n"
    "line and one row a read, --quiet nothing but a failure.";

// Shared by both watch commands. TakeSchedule asks for these options by name, so a name changed
// here must change there too.
constexpr Option SCHEDULE[] = {
    {.name = "--interval",
     .placeholder = "MS",
     .fallback = DEFAULT_INTERVAL_MS,
     .max = MAX_INTERVAL_MS,
     .unit = &MILLISECONDS,
     .shortName = 'i',
     .summary = "the time between reads: milliseconds, or with a unit (250ms, 1s)"},
    {.name = "--count",
     .placeholder = "N",
     .fallback = FOREVER,
     .max = UINT64_MAX,
     .shortName = 'n',
     .summary = "this many reads; 0 until Ctrl-C"},
    {.name = "--csv", .conflicts = "--json --quiet", .summary = "a header line and one row a read"},
};

constexpr Command COMMANDS[] = {
    {"watch", "enc", SLOT_AXIS, "an axis's count, 64-bit position and lines (first second index)",
     "", Kind::READS, &WatchEncoder, WATCH_DETAILS, SCHEDULE, PanelOffer::NOT_OFFERED},
    {"watch", "di", ONLY_SLOT, "the PWM module's digital inputs", "", Kind::READS, &WatchInputs,
     WATCH_DETAILS, SCHEDULE, PanelOffer::NOT_OFFERED},
};

} // namespace

std::span<const Command> WatchCommands() {
    return COMMANDS;
}

namespace {

// Null until SetWatchStepSource is called, so by default a watch runs as a whole loop.
WatchStep *(*watchStepSource)() = nullptr;

} // namespace

WatchStep *ActiveWatchStep() {
    return watchStepSource == nullptr ? nullptr : watchStepSource();
}

void SetWatchStepSource(WatchStep *(*source)()) {
    watchStepSource = source;
}

} // namespace kovctl
