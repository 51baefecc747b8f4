// kovctl watch ...: reads at an interval until interrupted (or --count
// reads), one line per read with its time. On the simulated backplane each
// interval also advances the virtual clock, so motion set up with sim move
// shows; elsewhere the time is the wall clock's since the first read.
// Through a session's owner the client repeats one sample at a time
// (owner/watch_step.h).
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "command.h"
#include "interrupt.h"
#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "output.h"
#include "owner/watch_step.h"
#include "sim_library.h"
#include "ulvex_sim.h"

namespace kovctl {

namespace {

constexpr uint64_t DEFAULT_INTERVAL_MS = 500;
// An hour: longer waits are not a watch, and the sum stays far from overflow.
constexpr uint64_t MAX_INTERVAL_MS = 3'600'000;
// Zero is the marker, so --count 0 means the same as leaving the option out.
constexpr uint64_t FOREVER = 0;
constexpr uint64_t US_PER_MS = 1000;

enum class Form { TEXT, JSON, CSV };

struct Schedule {
    uint64_t intervalMs;
    uint64_t count; // FOREVER: until interrupted
    Form form;
};

// Takes the options before the caller takes the slot and axis. Nothing is refused here: the
// callers look at args.Done() through CheckSchedule once all operands are taken.
Schedule TakeSchedule(const Context &context, Args &args) {
    const uint64_t interval = args.Option("--interval", DEFAULT_INTERVAL_MS, 0, MAX_INTERVAL_MS);
    const uint64_t count = args.Option("--count", FOREVER, 0, UINT64_MAX);
    const bool csv = args.Flag("--csv");
    // --csv wins when --json is given as well.
    return {interval, count, csv ? Form::CSV : context.json ? Form::JSON : Form::TEXT};
}

// The time of each sample: the simulated backplane's clock, advanced by the
// interval before every sample but the first, or the wall clock.
class Clock {
  public:
    // Either lookup may give null, on a library without the simulator's clock. The wall clock
    // starts here, when the Sampler is built, so the first sample's time is slightly above zero.
    Clock()
        : advance_(SimCast<decltype(&ulvex_sim_advance)>(FindSimFunction("ulvex_sim_advance"))),
          now_(SimCast<decltype(&ulvex_sim_now)>(FindSimFunction("ulvex_sim_now"))),
          start_(std::chrono::steady_clock::now()) {}

    // Both functions are needed: a clock that could be advanced but not read, or the reverse,
    // counts as the wall clock.
    bool Virtual() const { return advance_ != nullptr && now_ != nullptr; }
    // Does nothing on the wall clock, so Repeat and Step call it without asking which clock is in
    // use.
    void Advance(uint64_t microseconds) const {
        if (Virtual()) {
            advance_(microseconds);
        }
    }
    uint64_t NowUs() const {
        if (Virtual()) {
            return now_();
        }
        // The steady clock does not jump when the system's time of day is set, so sample times
        // never run backwards.
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    }
    std::string_view Name() const { return Virtual() ? "virtual" : "wall"; }
    // The wall clock's start, carried from one sample to the next.
    int64_t StartNs() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(start_.time_since_epoch())
            .count();
    }
    // Takes a value that StartNs gave, so that NowUs in a later step counts from the first sample
    // and not from the new Clock's construction.
    void StartAt(int64_t ns) {
        start_ = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    }

  private:
    decltype(&ulvex_sim_advance) advance_;
    decltype(&ulvex_sim_now) now_;
    std::chrono::steady_clock::time_point start_;
};

// One sample's values: its name, its text form and its JSON literal; the
// CSV columns are the JSON literals.
struct Value {
    // A view, not a copy: the text must outlive the Value. The reads below pass string literals.
    std::string_view key;
    std::string text;
    std::string json;
};

// Runs a watch: Repeat calls the command's read, which answers through Sample or Fail. Context,
// command and schedule are held by reference and must outlive the Sampler; in the commands below
// they are parameters and a local of the same function.
class Sampler {
  public:
    Sampler(Context &context, const Command &command, const Schedule &schedule)
        : context_(context), command_(command), schedule_(schedule) {}

    // Says how time goes, on standard error.
    void Announce() const {
        if (schedule_.form == Form::JSON) {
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

    void Sample(const std::vector<Value> &values) {
        // Taken once, after the device has been read, so that the line carries a single time
        // however long printing takes.
        const uint64_t now = clock_.NowUs();
        std::ostream &out = *context_.out;
        switch (schedule_.form) {
        case Form::TEXT: {
            out << now << " us:";
            const char *separator = " ";
            for (const Value &value : values) {
                out << separator << value.key << " " << value.text;
                separator = ", ";
            }
            out << "\n";
            break;
        }
        case Form::JSON:
            out << "{\"command\":" << JsonString(FullName(command_))
                << ",\"clock\":" << JsonString(clock_.Name()) << ",\"time_us\":" << now;
            for (const Value &value : values) {
                out << "," << JsonString(value.key) << ":" << value.json;
            }
            out << "}\n";
            break;
        case Form::CSV:
            // The column names come from the values, so the header waits for the first sample. A
            // first read that fails prints no header.
            if (!headed_) {
                out << clock_.Name() << "_us";
                for (const Value &value : values) {
                    out << "," << value.key;
                }
                out << "\n";
                headed_ = true;
            }
            out << now;
            for (const Value &value : values) {
                out << "," << value.json;
            }
            out << "\n";
            break;
        }
        // Flushed after each sample, so that a pipe or file shows it at once and not when a buffer
        // fills.
        out.flush();
    }

    // Calls read once per interval; stops early on an interrupt or when read
    // answers a failing exit code. A sample step of the owner's client reads
    // once.
    template <typename Read> int Repeat(Read read) {
        if (owner::WatchStep *step = owner::ActiveWatchStep()) {
            return Step(*step, read);
        }
        Announce();
        int exitCode = EXIT_OK;
        for (uint64_t n = 0; schedule_.count == FOREVER || n < schedule_.count; ++n) {
            // The wait comes before every read but the first, so there is none after the last:
            // --count 3 at 500 ms waits twice, about one second in all.
            if (n > 0) {
                SleepUnlessInterrupted(std::chrono::milliseconds(schedule_.intervalMs));
                clock_.Advance(schedule_.intervalMs * US_PER_MS);
            }
            // Checked after the wait and before the read, so Ctrl-C during a wait ends the watch
            // without another sample. The exit code is then still the last read's, EXIT_OK.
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

    // One pass of Repeat's loop with a Sampler built anew for each sample. What the loop would
    // keep in memory travels in step.state, as the wall clock's start in nanoseconds, a space, and
    // the text the read carries. There is no wait here; the interval is handed over in
    // step.intervalMs.
    template <typename Read> int Step(owner::WatchStep &step, Read read) {
        step.intervalMs = schedule_.intervalMs;
        std::istringstream carried(step.state);
        if (step.index == 0) {
            Announce();
        } else {
            // The sample at index 0 has printed the CSV header, and this new Sampler must not
            // print it again.
            headed_ = true;
            int64_t startNs = 0;
            carried >> startNs;
            // The start must be restored before the read, since Sample asks the clock for its
            // time.
            clock_.StartAt(startNs);
            clock_.Advance(schedule_.intervalMs * US_PER_MS);
        }
        // Skips the space after the start and takes the rest of the line whole, because the
        // carried text may itself hold spaces. With nothing left to read, carried_ stays empty.
        std::getline(carried >> std::ws, carried_);
        const int exitCode = read();
        // The index counts from 0, hence the + 1: with --count 3, more is true after samples 0 and
        // 1 and false after 2. A failing read ends the watch whatever the count.
        step.more =
            exitCode == EXIT_OK && (schedule_.count == FOREVER || step.index + 1 < schedule_.count);
        // Built after the read, which may have replaced carried_ through Carried().
        step.state = std::to_string(clock_.StartNs()) + " " + carried_;
        return exitCode;
    }

    // What a read keeps for the next sample of a step (see Step).
    std::string &Carried() { return carried_; }

    // A failing status ends the watch, reported as any command reports it.
    int Fail(int32_t status, const kov_status_text &text) {
        Report report(context_, command_);
        report.Status(status, text);
        return report.Finish();
    }

  private:
    Context &context_;
    const Command &command_;
    const Schedule &schedule_;
    Clock clock_;
    bool headed_ = false;
    std::string carried_;
};

// The interval's range is checked as the option is taken.
int CheckSchedule(Context &context, const Command &command, Args &args) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return EXIT_OK;
}

// All operands are taken and checked before the first call to the module. Position needs memory
// between samples: the tracker and started live outside the lambda for Repeat's loop, and their
// content goes through Carried() for a step, where this function runs afresh each time.
int WatchEncoder(Context &context, const Command &command, Args &args) {
    const Schedule schedule = TakeSchedule(context, args);
    const int32_t slot = args.Slot();
    const int32_t axis = args.Int("axis");
    if (const int bad = CheckSchedule(context, command, args); bad != EXIT_OK) {
        return bad;
    }
    bool started = false;
    kov_position_tracker tracker{};
    Sampler sampler(context, command, schedule);
    return sampler.Repeat([&]() -> int {
        std::istringstream carried(sampler.Carried());
        // Both numbers must parse for the tracker to count as started. Before the first sample the
        // carried text is empty, so the extraction fails and started stays false. In Repeat's loop
        // this reads back what the previous call stored, which changes nothing.
        if (long long position = 0; carried >> position >> tracker.last_count) {
            tracker.position = position;
            started = true;
        }
        uint32_t count = 0;
        int32_t first = 0;
        int32_t second = 0;
        int32_t index = 0;
        int32_t status = kov_Ostrin_Read32BitEncoder(slot, axis, &count);
        // The lines are read only if the count was, so the status reported is that of the first
        // call to fail.
        if (status == 0) {
            status = kov_Ostrin_GetLineStatus(slot, axis, &first, &second, &index);
        }
        if (status != 0) {
            return sampler.Fail(status, kov_status_text_of(KOV_LIBRARY_OSTRIN, status));
        }
        int64_t position = 0;
        // The first count only seeds the tracker; each later one updates it, and that needs
        // last_count from the sample before.
        if (started) {
            position = kov_tracker_update(&tracker, count);
        } else {
            kov_tracker_start(&tracker, count);
            position = tracker.position;
            started = true;
        }
        // Position first, then the last count: the order in which the next read extracts them.
        sampler.Carried() =
            std::to_string(tracker.position) + " " + std::to_string(tracker.last_count);
        const auto line = [](int32_t level) { return std::to_string(level); };
        sampler.Sample({{"count", std::to_string(count), std::to_string(count)},
                        {"position", std::to_string(position), std::to_string(position)},
                        {"first", line(first), line(first)},
                        {"second", line(second), line(second)},
                        {"index", line(index), line(index)}});
        return EXIT_OK;
    });
}

int WatchInputs(Context &context, const Command &command, Args &args) {
    const Schedule schedule = TakeSchedule(context, args);
    const int32_t slot = args.Slot();
    if (const int bad = CheckSchedule(context, command, args); bad != EXIT_OK) {
        return bad;
    }
    Sampler sampler(context, command, schedule);
    // Each sample stands alone, so nothing is put into Carried().
    return sampler.Repeat([&]() -> int {
        int32_t value = 0;
        const int16_t status = kov_Varnel_GetDI(slot, &value, nullptr);
        if (status != 0) {
            return sampler.Fail(status, kov_status_text_of(KOV_LIBRARY_VARNEL, status));
        }
        std::string bits;
        // Input 0 is written first, so the string runs opposite to the hexadecimal digits: value
        // 0x05 gives "0x05 (0..7: 10100000)", and 5 in JSON and CSV.
        for (int n = 0; n < 8; ++n) {
            bits +=
                ((static_cast<uint32_t>(value) >> static_cast<unsigned>(n)) & 1U) != 0 ? '1' : '0';
        }
        sampler.Sample(
            {{"inputs", "0x" + Hex(static_cast<uint32_t>(value), 2) + " (0..7: " + bits + ")",
              std::to_string(value)}});
        return EXIT_OK;
    });
}

constexpr std::string_view WATCH_DETAILS =
    "Reads every MS milliseconds (500) N times, or with --count 0 (the default)\n"
    "until Ctrl-C; one line a read, with its time in microseconds. On the\n"
    "simulated backplane each interval also advances the virtual clock by MS\n"
    "milliseconds (as sim advance does) and the time is the virtual clock's;\n"
    "elsewhere it is the wall clock's since the first read. --json prints one\n"
    "object a read, --csv a header line and one row a read.";

constexpr Command COMMANDS[] = {
    {"watch", "enc", "SLOT AXIS [--interval MS] [--count N] [--csv]",
     "an axis's count, 64-bit position and lines (first second index)", "", &WatchEncoder,
     WATCH_DETAILS},
    {"watch", "di", "SLOT [--interval MS] [--count N] [--csv]", "the PWM module's digital inputs",
     "", &WatchInputs, WATCH_DETAILS},
};

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it.
std::span<const Command> WatchCommands() {
    return COMMANDS;
}

} // namespace kovctl
