// kovctl sim ...: the simulated backplane's control API. Each command names
// in its table entry the control functions it calls; they are looked up by
// name when it runs, so a simulator without one answers "not supported"
// and the controller's SDK answers "no simulated backplane".
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "commands/groups.h"
#include "commands/interrupt.h"
#include "commands/sim_library.h"
#include "commands/sim_state.h"
#include "commands/trace_commands.h"
#include "results/output.h"
#include "table/command.h"
#include "table/numbers.h"
#include "table/operands.h"
#include "ulvex_sim.h"

namespace kovctl {

namespace {

// The control functions' types come from the simulator's header; kovctl
// takes only the types from it and never calls its declarations directly.
// A handler names a function once, by SIM(name); only the functions its row
// lists are looked up, and those the dispatcher checked are there.
template <typename Function> Function SimFor(const Command &command, std::string_view name) {
    // Walks the row's space-separated list and compares whole words, so ulvex_sim_trace_get is not
    // mistaken for the start of ulvex_sim_trace_get_settings. A name the row lacks gives a null
    // pointer, which the handlers call without a test: whoever adds a SIM(name) to a handler must
    // add the name to its row as well.
    std::string_view calls = command.calls;
    while (!calls.empty()) {
        const std::size_t space = calls.find(' ');
        if (calls.substr(0, space) == name) {
            // A string_view need not end in a null character, so the name is copied into a string
            // before its c_str is passed on.
            return SimCast<Function>(FindSimFunction(std::string{name}.c_str()));
        }
        // The last word has no space after it. That case is kept apart because npos + 1 wraps to
        // 0, which would give the same word again and loop without end.
        calls = space == std::string_view::npos ? std::string_view{} : calls.substr(space + 1);
    }
    return nullptr;
}
// cppcheck-suppress [misra-c2012-20.10]
#define SIM(name) SimFor<decltype(&(name))>(command, #name)

// "enc" and "encoder" carry the same value, so handlers see no difference between the two
// spellings.
constexpr std::array<NamedValue, 4> MODULES{{{"empty", ULVEX_SIM_EMPTY},
                                             {"pwm", ULVEX_SIM_PWM},
                                             {"enc", ULVEX_SIM_ENCODER},
                                             {"encoder", ULVEX_SIM_ENCODER}}};
// The values are bits that Lines and Stick combine with OR. "none" is 0 and so adds no bit; Stick
// has to leave it out when it looks a line up by name.
constexpr std::array<NamedValue, 4> LINES{{{"first", ULVEX_SIM_ENCODER_LINE_FIRST},
                                           {"second", ULVEX_SIM_ENCODER_LINE_SECOND},
                                           {"index", ULVEX_SIM_ENCODER_LINE_INDEX},
                                           {"none", 0}}};
// A pulse as short as the clock's step: one microsecond, still one a viewer shows.
constexpr uint64_t DEFAULT_PULSE_US = 1;
// Far longer than a trigger pulse, and far from the clock's end.
constexpr uint64_t MAX_PULSE_US = 3'600'000'000;

// The control functions answer 0, or -1 for an argument out of range.
int FinishControl(Report &report, int result) {
    if (result != 0) {
        report.Status(result, {"REFUSED", "the simulator refused an argument out of range"});
    }
    return report.Finish();
}

// The ending for handlers that have nothing to show but success or refusal. Callers make the
// control call in the argument list, so it is over before the report is constructed.
int Done(Context &context, const Command &command, int result) {
    Report report(context, command);
    return FinishControl(report, result);
}

int Reset(Context &context, const Command &command, const Values &values) {
    // The two ways of resetting exclude each other: this branch returns before the plain reset
    // below, which would empty the slots that the start-up layout has just filled.
    if (values.OptionValue("--start-layout") != 0) {
        // Resets as well; -1 only for a faulty ULVEX_SIM_CONFIG, said on stderr.
        Report report(context, command);
        const int result = SIM(ulvex_sim_load_config)(nullptr);
        if (result != 0) {
            report.Status(result, {"REFUSED", "ULVEX_SIM_CONFIG is faulty; nothing was changed"});
        }
        return report.Finish();
    }
    // This call gives no result to test, so the report that follows has no refusal to show, only
    // the warning about the empty slots.
    SIM(ulvex_sim_reset)();
    Report report(context, command);
    report.Warn("every slot is empty now: sim place SLOT pwm|enc puts a module in, and "
                "sim reset --start-layout brings back the start-up layout");
    return report.Finish();
}

int Place(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    // The operand table has already turned the word into its number from MODULES, so this is a
    // ULVEX_SIM_ constant and needs no further mapping.
    const int32_t module = values.Int(1);
    return Done(context, command, SIM(ulvex_sim_place_module)(slot, module));
}

int Firmware(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    // The FIRMWARE operand stops at 255, so the narrowing to one byte in the call below loses
    // nothing.
    const uint32_t version = values.Uint(1);
    return Done(context, command,
                SIM(ulvex_sim_set_firmware_version)(slot, static_cast<uint8_t>(version)));
}

int SlotLimit(Context &context, const Command &command, const Values &values) {
    // Any limit the operand accepts is passed on as it is. The setter gives no result to test,
    // hence the fixed 0 handed to Done.
    const int32_t limit = values.Int(0);
    SIM(ulvex_sim_set_slot_limit)(limit);
    return Done(context, command, 0);
}

// Each word in order over the lines as they are: a mask sets all eight, a
// line=value one line.
int Inputs(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const std::vector<Values::Item> &words = values.Items(1);
    // whole holds the bits a word decides and wide their values. A first word that decides all
    // eight lines makes their present state irrelevant, so the read-back is skipped and 0 is the
    // start. front() needs at least one word, which ONE_OR_MORE in the INPUTS operand ensures.
    const bool wholeFirst = static_cast<uint64_t>(words.front().whole) == UINT8_MAX;
    const int32_t before = wholeFirst ? 0 : SIM(ulvex_sim_pwm_get_inputs)(slot);
    // A negative answer is the read-back's refusal and not a line state. Going on would turn it
    // into a pattern with nearly every bit set and write that to the module.
    if (before < 0) {
        return Done(context, command, before);
    }
    const uint64_t lines =
        std::accumulate(words.begin(), words.end(), static_cast<uint64_t>(before),
                        [](uint64_t now, const Values::Item &word) {
                            return (now & ~static_cast<uint64_t>(word.whole)) | word.wide;
                        });
    return Done(context, command, SIM(ulvex_sim_pwm_set_inputs)(slot, static_cast<uint8_t>(lines)));
}

// What a count pair of 0 lasts, by the count it stands for.
constexpr std::array<NamedValue, 2> ZERO_PAIRS{
    {{"0", ULVEX_SIM_ZERO_PAIR_EMPTY}, {"65536", ULVEX_SIM_ZERO_PAIR_FULL}}};

int ZeroPair(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    // A constant from ZERO_PAIRS, not the number typed: "65536" arrives here as
    // ULVEX_SIM_ZERO_PAIR_FULL.
    const int32_t reading = values.Int(1);
    return Done(context, command, SIM(ulvex_sim_pwm_set_zero_pair)(slot, reading));
}

int FailSelect(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    // Signed, because -1 is a valid count here and means every read-back.
    const int32_t count = values.Int(1);
    return Done(context, command, SIM(ulvex_sim_pwm_fail_select)(slot, count));
}

int Channel(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    // Zeroed before the call, and shown only when the call answers 0, so a refusal does not print
    // these zeros as if they were the channel's settings.
    ulvex_sim_pwm_channel latched{};
    const int result = SIM(ulvex_sim_pwm_get_channel)(slot, channel, &latched);
    Report report(context, command);
    if (result == 0) {
        // Each prescaler step doubles the length of a count: 0 gives 1 us, 3 gives 8 us and 7
        // gives 128 us. The mask keeps the shift at 7 or below whatever the field holds; the rows
        // below show the field itself unmasked.
        const uint32_t countUs = uint32_t{1} << (latched.prescaler & 7U);
        report.Number("high count", "high_count", latched.high_count);
        report.Number("low count", "low_count", latched.low_count);
        report.Number("burst count", "burst_count", latched.burst_count);
        report.Add("config", "config", "0x" + Hex(latched.config, 2), latched.config);
        report.Add("prescaler", "prescaler",
                   std::to_string(latched.prescaler) + " (" + std::to_string(countUs) +
                       " us per count)",
                   latched.prescaler);
        report.Number("enable", "enable", latched.enable);
        // The text names the mode, while the JSON keeps the bare number. Any value other than 0 is
        // worded as burst.
        report.Add("count mode", "count_mode",
                   latched.count_mode == 0 ? "0 (continuous)" : "1 (burst)", latched.count_mode);
        report.Number("starts", "starts", latched.starts);
    }
    // Both outcomes end here: after a refusal the report holds no channel rows, only the status
    // that FinishControl adds.
    return FinishControl(report, result);
}

int Masks(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    ulvex_sim_pwm_masks masks{};
    const int result = SIM(ulvex_sim_pwm_get_masks)(slot, &masks);
    Report report(context, command);
    if (result == 0) {
        // Shows a mask as two hex digits in the text, where single bits are easy to pick out, and
        // as a plain number in the JSON.
        const auto byte = [&](std::string_view label, std::string_view key, uint8_t value) {
            report.Add(label, key, "0x" + Hex(value, 2), value);
        };
        byte("selection", "selection", masks.selection);
        byte("sync group", "sync_mask", masks.sync_mask);
        byte("trigger mode 1", "trigger1_mask", masks.trigger1_mask);
        byte("trigger mode 2", "trigger2_mask", masks.trigger2_mask);
        report.Number("sync starts", "sync_starts", masks.sync_starts);
        report.Number("sync stops", "sync_stops", masks.sync_stops);
    }
    return FinishControl(report, result);
}

int Counter(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t axis = values.Int(1);
    // Unsigned over the full 32 bits, so a counter just below its wrap, such as 4294967295, can be
    // set directly.
    const uint32_t count = values.Uint(2);
    return Done(context, command, SIM(ulvex_sim_encoder_set_counter)(slot, axis, count));
}

int GetCounter(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t axis = values.Int(1);
    // Reported only when the call answers 0, so the 0 it starts with is not shown as a reading
    // after a refusal.
    uint32_t count = 0;
    const int result = SIM(ulvex_sim_encoder_get_counter)(slot, axis, &count);
    Report report(context, command);
    if (result == 0) {
        report.Number("counter", "counter", count, "counts");
    }
    return FinishControl(report, result);
}

int Lines(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t axis = values.Int(1);
    const std::vector<Values::Item> &named = values.Items(2);
    // ORs the bits of the named lines, so order and repetition don't matter. "first index" sets
    // those two and clears the second line; "none" alone leaves 0 and clears all three. Next to
    // other names "none" has no effect.
    const auto lines = std::accumulate(named.begin(), named.end(), uint32_t{0},
                                       [](uint32_t all, const Values::Item &line) {
                                           return all | static_cast<uint32_t>(line.whole);
                                       });
    return Done(context, command,
                SIM(ulvex_sim_encoder_set_lines)(slot, axis, static_cast<uint8_t>(lines)));
}

int Move(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t axis = values.Int(1);
    const int32_t steps = values.Int(2);
    const uint32_t rate = values.Uint(3);
    // The move is tried first and the arguments are looked at only after a refusal. The simulator
    // stays the one judge of what is valid; the tests below merely find the words for its -1.
    const int result = SIM(ulvex_sim_encoder_move)(slot, axis, steps, rate);
    if (result == 0) {
        return Done(context, command, 0);
    }
    // The simulator answers -1 for any argument; its rules say which.
    // Outlives the report, which keeps a pointer to it.
    // cppcheck-suppress variableScope
    std::string reason;
    // The tests run from the slot to the axis to the rate and stop at the first that fails, so a
    // call with several bad arguments names just one. The module comes first because an axis means
    // nothing in a slot without an encoder.
    if (SIM(ulvex_sim_module_at)(slot) != ULVEX_SIM_ENCODER) {
        reason = "slot " + std::to_string(slot) +
                 " holds no encoder module (kovctl scan shows what each slot holds)";
    } else if (axis < 0 || axis >= static_cast<int32_t>(ULVEX_SIM_ENCODER_AXIS_COUNT)) {
        // The range is spelled out in the text, while the test uses ULVEX_SIM_ENCODER_AXIS_COUNT;
        // whoever changes one must change the other.
        reason = "axis " + std::to_string(axis) + " is refused: the simulator takes 0 to 2";
    } else if (rate < 1 || rate > ULVEX_SIM_ENCODER_MAX_RATE) {
        reason = "steps per second " + std::to_string(rate) +
                 " is refused: the simulator takes 1 to " +
                 std::to_string(ULVEX_SIM_ENCODER_MAX_RATE);
    } else {
        // Reached when slot, axis and rate all pass the tests above and the simulator still
        // refused, so the text names no argument.
        reason = "the simulator refused an argument out of range";
    }
    Report report(context, command);
    report.Status(result, {"REFUSED", reason.c_str()});
    return report.Finish();
}

int Index(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t axis = values.Int(1);
    // The INDEX operand admits only 0 and 1, so the narrowing to a byte below keeps the value.
    const uint32_t level = values.Uint(2);
    return Done(context, command,
                SIM(ulvex_sim_encoder_set_index)(slot, axis, static_cast<uint8_t>(level)));
}

// Mode-1 channels start on the trigger line's rising edge, mode-2 channels
// on its falling edge; a pulse makes both.
constexpr int32_t PULSE = 2;
// PULSE shares one operand with the real levels 0 and 1, so Trigger must sort it out before it
// passes the number on as a level. The width operand's onlyAfter refers to the same value.
constexpr NamedValue TRIGGER_LEVELS[] = {{"low", 0}, {"high", 1}, {"pulse", PULSE}};

// A long advance runs in steps that each take a moment of wall time, so
// that Ctrl-C can end it between two steps (and a session's owner serves
// its other clients there); the step grows while steps are
// quick (an empty backplane crosses any span in a few dozen) and shrinks
// while they are slow.
constexpr uint64_t FIRST_STEP_US = 10000;
// Between these two times the step stays as it is. The gap keeps it from swinging: a step that
// took just under 20 ms takes about 40 ms when doubled, if time grows with length, and that is
// still inside the band.
constexpr auto QUICK_STEP = std::chrono::milliseconds(20);
constexpr auto SLOW_STEP = std::chrono::milliseconds(100);

// Advances the clock by up to microseconds, less when interrupted; how far.
// command's row names ulvex_sim_advance.
uint64_t AdvanceInSteps(const Command &command, uint64_t microseconds) {
    // Looked up once, ahead of the loop, through the row of the command that is running. Trigger
    // and Advance both list the function; another caller would have to list it too.
    const auto advance = SIM(ulvex_sim_advance);
    uint64_t left = microseconds;
    uint64_t step = FIRST_STEP_US;
    // left is what remains of the request. A request of 0, or an interrupt that is already
    // pending, skips the loop, and the result is then 0.
    while (left > 0 && !Interrupted()) {
        // The last step is cut to what is left, so the clock does not pass the requested time. For
        // 25000 us the first step is 10000; if that was quick the next would be 20000 but is cut
        // to 15000.
        const uint64_t now_step = step < left ? step : left;
        const auto began = std::chrono::steady_clock::now();
        advance(now_step);
        // Subtracted only after the step has been made, so that the result counts time the clock
        // has really moved, also when the loop ends early.
        left -= now_step;
        const auto took = std::chrono::steady_clock::now() - began;
        // The bound keeps the doubling from wrapping past the largest 64-bit value.
        if (took < QUICK_STEP && step <= UINT64_MAX / 2) {
            step *= 2;
        } else if (took > SLOW_STEP && step > 1) {
            step /= 2;
        }
    }
    return microseconds - left;
}

int Trigger(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t level = values.Int(1);
    // The width is optional, so the default stands unless the operand is present. It has no effect
    // for a plain high or low, which returns before it is used.
    uint64_t width = DEFAULT_PULSE_US;
    if (values.Has(2)) {
        width = values.Uint64(2);
    }
    const auto setTrigger = SIM(ulvex_sim_pwm_set_trigger);
    // A plain level is a single call. PULSE has to be kept out of this branch, or its 2 would be
    // passed on as if it were a level.
    if (level != PULSE) {
        return Done(context, command, setTrigger(slot, static_cast<uint8_t>(level)));
    }
    const int rose = setTrigger(slot, 1);
    // If the line could not be raised there is no pulse: return before the clock is moved and
    // before a falling edge is tried.
    if (rose != 0) {
        return Done(context, command, rose);
    }
    // Ctrl-C ends the pulse early, with its falling edge then.
    const uint64_t high = AdvanceInSteps(command, width);
    // Made however the advance ended, so that the line is not left high after an interrupt.
    const int fell = setTrigger(slot, 0);
    Report report(context, command);
    // Read after the fall and without a further advance in between, so it is the time at which the
    // pulse ended.
    const uint64_t now = SIM(ulvex_sim_now)();
    report.Add("time", "time_us", std::to_string(now) + " us", now);
    // A refused fall counts for more than an interrupt: it is reported as a refusal even if the
    // pulse was also cut short. An interrupt that comes after the full width has passed leaves
    // nothing to tell, and the pulse counts as complete.
    if (high == width || fell != 0) {
        return FinishControl(report, fell);
    }
    report.Add("interrupted", "interrupted",
               "after " + std::to_string(high) + " of " + std::to_string(width) + " us",
               Json{{"high_us", high}, {"requested_us", width}});
    // Finishes the report for its output only. Its return value is dropped because the exit code
    // has to tell of the interrupt.
    FinishControl(report, fell);
    return EXIT_INTERRUPTED;
}

int Advance(Context &context, const Command &command, const Values &values) {
    const auto now = SIM(ulvex_sim_now);
    const uint64_t start = now();
    // The request is compared with the room left and not added to the present time, because that
    // sum could wrap: at 1000 us, a request of 18446744073709551615 would come to 999 and pass a
    // test against the end.
    const uint64_t room = ULVEX_SIM_CLOCK_END - start;
    const uint64_t microseconds = values.Uint64(0);
    if (microseconds > room) {
        // Refused before the first step, so a request that is too long leaves the clock where it
        // was instead of running it up to its end.
        return UsageError(context, command,
                          "microseconds must be at most " + std::to_string(room) +
                              ": the clock stands at " + std::to_string(start) +
                              " us and ends at " + std::to_string(ULVEX_SIM_CLOCK_END) + " us");
    }
    // What is still missing decides the outcome, not the interrupt itself: if Ctrl-C comes during
    // the last step, nothing is left and the command ends as a complete one.
    const uint64_t left = microseconds - AdvanceInSteps(command, microseconds);
    // Asked of the simulator again instead of being computed from start, so the report shows the
    // clock as it stands.
    const uint64_t end = now();
    Report report(context, command);
    report.Add("time", "time_us", std::to_string(end) + " us", end);
    if (left == 0) {
        return report.Finish();
    }
    // Tells both how far the clock got and how far it was meant to go. Stopped at a quarter of
    // 1000000 us, it says "after 250000 of 1000000 us", and the JSON holds the same two numbers.
    report.Add("interrupted", "interrupted",
               "after " + std::to_string(microseconds - left) + " of " +
                   std::to_string(microseconds) + " us",
               Json{{"advanced_us", microseconds - left}, {"requested_us", microseconds}});
    // As in Trigger, the report's own exit code gives way to the one for an interrupt.
    report.Finish();
    return EXIT_INTERRUPTED;
}

int Now(Context &context, const Command &command, const Values & /*values*/) {
    const uint64_t now = SIM(ulvex_sim_now)();
    Report report(context, command);
    // The unit is in the text only; the JSON holds the bare number, under the same key that
    // Advance and Trigger use.
    report.Add("time", "time_us", std::to_string(now) + " us", now);
    return report.Finish();
}

int VcdOpen(Context &context, const Command &command, const Values &values) {
    const std::string &path = values.Text(0);
    // Outlives the report, which keeps a pointer to it.
    // cppcheck-suppress variableScope
    std::string reason;
    Report report(context, command);
    if (SIM(ulvex_sim_vcd_open)(path.c_str()) != 0) {
        // The simulator says why where writing failed; shown here, once.
        reason = NewOutputFailure();
        if (reason.empty()) {
            reason = "the waveform file cannot be written, or is the trace file";
        }
        report.Status(-1, {"REFUSED", reason.c_str()});
        report.WriteFailed();
    } else {
        report.Text("vcd", "vcd", path);
    }
    return report.Finish();
}

int VcdClose(Context &context, const Command &command, const Values & /*values*/) {
    // The call gives no result to test, so closing is reported as done whether or not a file was
    // open.
    SIM(ulvex_sim_vcd_close)();
    return Done(context, command, 0);
}

// Gives one trace entry in two forms: the returned text, with the address resolved to slot and
// register where possible, and through json the values as recorded. json is overwritten, so the
// caller needs a fresh object for each entry.
std::string Describe(const ulvex_sim_access &access, Json &json) {
    // Whatever is neither a read nor a write is labelled L and described below as a slot-limit
    // query, so a further kind of access would need its own case here.
    const std::string kind = access.kind == ULVEX_SIM_READ    ? "R"
                             : access.kind == ULVEX_SIM_WRITE ? "W"
                                                              : "L";
    json = {{"kind", kind}, {"address", access.address}, {"value", access.value}};
    if (kind == "L") {
        // The record keeps the value unsigned. The cast brings a negative limit back: without it,
        // -1 would print as 4294967295.
        return "L slot limit = " + std::to_string(static_cast<int32_t>(access.value));
    }
    std::string where = "0x" + Hex(access.address, 4);
    // For an address below the base this subtraction wraps to a large number. The condition below
    // therefore tests the address itself first, and the offset is used only when that holds.
    const uint32_t offset = access.address - ULVEX_SIM_SLOT_BASE;
    // The quotient is the slot and the remainder the register: an offset of two spans and 7 reads
    // "slot 2 reg 7". An address outside the slots keeps its plain hex form.
    if (access.address >= ULVEX_SIM_SLOT_BASE &&
        offset / ULVEX_SIM_SLOT_SPAN < ULVEX_SIM_SLOT_COUNT) {
        where = "slot " + std::to_string(offset / ULVEX_SIM_SLOT_SPAN) + " reg " +
                std::to_string(offset % ULVEX_SIM_SLOT_SPAN);
    }
    // The arrow shows which way the value went: "->" came out of the register in a read, "<-" went
    // into it in a write. A read of 5 looks like "R slot 2 reg 7 -> 0x05".
    return kind + " " + where + (kind == "R" ? " -> 0x" : " <- 0x") + Hex(access.value, 2);
}

int Trace(Context &context, const Command &command, const Values & /*values*/) {
    // Taken once and used as the bound for the whole loop, as well as for the number in the
    // heading.
    const size_t size = SIM(ulvex_sim_trace_size)();
    // Fetched before the loop, because SIM searches the row and looks the function up by name each
    // time it is used.
    const auto get = SIM(ulvex_sim_trace_get);
    // The heading of the text; the accesses follow, one to a line and indented. An empty trace
    // shows only "empty" in the text and an empty array in the JSON.
    std::string text = size == 0 ? "empty" : std::to_string(size) + " accesses";
    Json json = Json::array();
    for (size_t i = 0; i < size; ++i) {
        ulvex_sim_access access{};
        get(i, &access);
        Json entry;
        // Describe has to run before the push_back below, since it is what fills entry.
        text += "\n  " + Describe(access, entry);
        json.push_back(std::move(entry));
    }
    Report report(context, command);
    report.Add("trace", "trace", text, std::move(json));
    return report.Finish();
}

int TraceClear(Context &context, const Command &command, const Values & /*values*/) {
    SIM(ulvex_sim_trace_clear)();
    return Done(context, command, 0);
}

// Differs from Trace in who words an access: here the simulator formats the line, and the JSON
// holds these lines as strings instead of objects with kind, address and value.
int Decode(Context &context, const Command &command, const Values & /*values*/) {
    const size_t size = SIM(ulvex_sim_trace_size)();
    const auto format = SIM(ulvex_sim_trace_format);
    std::string text = size == 0 ? "empty" : std::to_string(size) + " accesses";
    Json json = Json::array();
    for (size_t i = 0; i < size; ++i) {
        // A fresh, zero-filled buffer for each access, so that no text of the access before it can
        // remain. Its size goes along with the call, which tells the simulator how much room there
        // is.
        std::array<char, 256> line{};
        format(i, line.data(), line.size());
        text += "\n  " + std::string{line.data()};
        json.push_back(std::string{line.data()});
    }
    Report report(context, command);
    report.Add("trace", "trace", text, std::move(json));
    return report.Finish();
}

int Output(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    // One number with two meanings: a negative one is a refusal, any other is the output level.
    const int32_t level = SIM(ulvex_sim_pwm_output)(slot, channel);
    Report report(context, command);
    if (level >= 0) {
        report.Add("output", "output", level != 0 ? "1 (high)" : "0 (low)", level);
    }
    // Folds the answer into the 0 or -1 that FinishControl expects. Passed on as it is, a high
    // output's 1 would be reported as a refusal.
    return FinishControl(report, level < 0 ? -1 : 0);
}

// LINE=0|1 for each line held, or none to free them all.
int Stick(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t axis = values.Int(1);
    // mask collects the lines to hold and levels the bits among them to hold at 1. "first=1
    // index=0" puts both lines into mask but only the first into levels. If mask stays 0, no line
    // is held, which is how "none" frees them all.
    uint32_t mask = 0;
    uint32_t levels = 0;
    for (const Values::Item &item : values.Items(2)) {
        const std::string &word = item.text;
        // "none" adds nothing and is passed over; it does not cancel other words in the same
        // command.
        if (word == "none") {
            continue;
        }
        // Without an equals sign find gives npos: the name is then the whole word and the level
        // stays empty, which the test below refuses.
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        // LINES also contains "none" with the value 0. It is left out here, or "none=1" would pass
        // as the name of a line.
        const auto line = std::find_if(LINES.begin(), LINES.end(), [&](const NamedValue &n) {
            return n.name == name && n.value != 0;
        });
        const std::string level = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (line == LINES.end() || (level != "0" && level != "1")) {
            // Returns from inside the loop, before the simulator is called, so one bad word leaves
            // the held lines as they were, even if the words before it were good.
            return UsageError(context, command,
                              QuoteOperand(word) +
                                  " is not first=, second= or index= with 0 or 1, nor none");
        }
        mask |= static_cast<uint32_t>(line->value);
        levels |= level == "1" ? static_cast<uint32_t>(line->value) : 0U;
    }
    return Done(context, command,
                SIM(ulvex_sim_encoder_stick_lines)(slot, axis, static_cast<uint8_t>(mask),
                                                   static_cast<uint8_t>(levels)));
}

int SetRegister(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const uint32_t reg = values.Uint(1);
    // Passed on at its full 32 bits, unlike the byte-wide values of most commands here, because a
    // scripted read may return more than one byte.
    const uint32_t value = values.Uint(2);
    return Done(context, command, SIM(ulvex_sim_set_register)(slot, reg, value));
}

int QueueReads(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const uint32_t reg = values.Uint(1);
    // The simulator takes a pointer and a count, so the parsed values are first gathered into one
    // contiguous array. They keep the order in which they were typed, which is the order the reads
    // return them in.
    std::vector<uint32_t> reads;
    std::transform(values.Items(2).begin(), values.Items(2).end(), std::back_inserter(reads),
                   [](const Values::Item &item) { return static_cast<uint32_t>(item.wide); });
    const int result = SIM(ulvex_sim_queue_reads)(slot, reg, reads.data(), reads.size());
    // The message below spells out 4096. If the simulator's capacity changes, the build stops here
    // until the text has been changed too.
    static_assert(ULVEX_SIM_QUEUED_READS_MAX == 4096, "the message names the capacity");
    Report report(context, command);
    // Does not go through FinishControl, because a full queue is a further possible cause here and
    // the general message would not mention it.
    if (result != 0) {
        report.Status(result, {"REFUSED", "the simulator refused: a register queues at most 4096 "
                                          "reads, or the slot or register is out of range"});
    }
    return report.Finish();
}

int ClearRegister(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    // The REGISTER operand sets no range of its own, so a number that is too high gets as far as
    // the simulator and comes back as its refusal.
    const uint32_t reg = values.Uint(1);
    return Done(context, command, SIM(ulvex_sim_clear_register)(slot, reg));
}

int TraceSettings(Context &context, const Command &command, const Values & /*values*/) {
    ulvex_sim_trace_settings settings{};
    const int result = SIM(ulvex_sim_trace_get_settings)(&settings);
    Report report(context, command);
    if (result == 0) {
        // The text says on or off, while the JSON gets a true boolean, whatever nonzero number the
        // simulator uses for on.
        report.Add("recording", "enabled", settings.enabled != 0 ? "on" : "off",
                   settings.enabled != 0);
        report.Number("capacity", "capacity", static_cast<int64_t>(settings.capacity), "accesses");
        report.Number("kept", "size", static_cast<int64_t>(settings.size), "accesses");
        report.Number("dropped", "dropped", static_cast<int64_t>(settings.dropped), "accesses");
    }
    return FinishControl(report, result);
}

int TraceCapacity(Context &context, const Command &command, const Values &values) {
    // Read as 64 bits, because the operand allows up to SIZE_MAX; that same bound keeps the cast
    // to size_t below from losing anything.
    const uint64_t capacity = values.Uint64(0);
    SIM(ulvex_sim_trace_set_capacity)(static_cast<size_t>(capacity));
    return Done(context, command, 0);
}

int TraceEnable(Context &context, const Command &command, const Values &values) {
    // The words have already been turned into a number by ON_OFF, so the handler passes it
    // straight on. The call gives no result, hence the fixed 0.
    const int32_t on = values.Int(0);
    SIM(ulvex_sim_trace_enable)(on);
    return Done(context, command, 0);
}

// Reset asks for this option by the same spelling, so the two strings must stay equal.
constexpr Option RESET_OPTIONS[] = {{.name = "--start-layout"}};
// In this and the other operand arrays the position is the index the handler reads by: Place takes
// the slot as 0 and the module as 1. Moving an entry means changing the handler too.
constexpr Operand PLACE[] = {SLOT,
                             {.placeholder = "pwm|enc|empty",
                              .what = "module",
                              .type = OperandType::CHOICE,
                              .choices = MODULES}};
// The upper bound is what makes the cast to a byte in Firmware harmless.
constexpr Operand FIRMWARE[] = {SLOT,
                                {.placeholder = "VERSION",
                                 .what = "version",
                                 .type = OperandType::UNSIGNED,
                                 .max = UINT8_MAX,
                                 .rangeMessage = "version must be 0 to 255"}};
constexpr Operand LIMIT[] = {Int32("LIMIT", "limit")};
// Takes one or more words, each either a mask for all lines or N=0 or N=1 for a single line.
// Inputs relies on there being at least one.
constexpr Operand INPUTS[] = {SLOT,
                              {.placeholder = "LINES|N=0|N=1...",
                               .what = "input lines",
                               .type = OperandType::BITS,
                               .max = UINT8_MAX,
                               .repeat = Repeat::ONE_OR_MORE,
                               .rangeMessage = "input lines must be 0 to 255 (line n in bit n)"}};
constexpr Operand ZERO_PAIR[] = {SLOT, Choice("reading", ZERO_PAIRS, false)};
constexpr Operand FAIL_SELECT[] = {SLOT, Int32("COUNT", "count")};
constexpr Operand COUNTER[] = {SLOT, AXIS, Uint32("COUNT", "count")};
constexpr Operand SET_LINES[] = {
    SLOT,
    AXIS,
    {.what = "line", .type = OperandType::CHOICE, .choices = LINES, .repeat = Repeat::ONE_OR_MORE}};
// The rate has no range here. Move leaves that to the simulator and, when it refuses, names the
// permitted range itself.
constexpr Operand MOVE[] = {SLOT, AXIS, Int32("STEPS", "steps"),
                            Uint32("RATE", "steps per second")};
constexpr Operand INDEX[] = {SLOT,
                             AXIS,
                             {.placeholder = "0|1",
                              .what = "level",
                              .type = OperandType::UNSIGNED,
                              .max = 1,
                              .rangeMessage = "level must be 0 or 1"}};
// The width has a lower bound of 1, so a pulse always has some length, and an upper bound of
// 3600000000 us, which is one hour. It belongs to "pulse" alone, as onlyAfter says; high and low
// have no use for it.
constexpr Operand TRIGGER[] = {SLOT,
                               {.placeholder = "high|low|pulse",
                                .what = "level",
                                .type = OperandType::CHOICE,
                                .choices = TRIGGER_LEVELS},
                               {.placeholder = "[WIDTH_US]",
                                .what = "pulse width",
                                .type = OperandType::UNSIGNED,
                                .min = 1,
                                .max = MAX_PULSE_US,
                                .unit = &MICROSECONDS,
                                .repeat = Repeat::OPTIONAL,
                                .rangeMessage = "a pulse lasts 1 to 3600000000 us",
                                .parseMax = MAX_PULSE_US,
                                .onlyAfter = PULSE}};
// What completion offers for sim stick; the handler reads the words.
constexpr NamedValue STICK_WORDS[] = {{"first=0", 0},  {"first=1", 0}, {"second=0", 0},
                                      {"second=1", 0}, {"index=0", 0}, {"index=1", 0},
                                      {"none", 0}};
// The type is TEXT, so the choices only serve as suggestions. Stick takes each word apart itself
// and has to refuse the bad ones.
constexpr Operand STICK[] = {SLOT,
                             AXIS,
                             {.placeholder = "LINE=0|1...|none",
                              .what = "line=level",
                              .type = OperandType::TEXT,
                              .choices = STICK_WORDS,
                              .repeat = Repeat::ONE_OR_MORE}};
// A register by its number, or as sim decode names it (r7).
constexpr Operand REGISTER{
    .placeholder = "REGISTER", .what = "register", .type = OperandType::UNSIGNED, .prefix = "r"};
constexpr Operand SET_REGISTER[] = {SLOT, REGISTER, Uint32("VALUE", "value")};
// The number of values is not bounded here; the simulator refuses what is more than a register's
// queue can hold, and QueueReads says so.
constexpr Operand QUEUE_READS[] = {SLOT,
                                   REGISTER,
                                   {.placeholder = "VALUE...",
                                    .what = "value",
                                    .type = OperandType::UNSIGNED,
                                    .repeat = Repeat::ONE_OR_MORE}};
constexpr Operand CLEAR_REGISTER[] = {SLOT, REGISTER};
// The upper bound follows the platform's size_t, to which TraceCapacity casts the value, and the
// lower one rules out a trace that keeps nothing.
constexpr Operand CAPACITY[] = {{.placeholder = "ENTRIES",
                                 .what = "capacity",
                                 .type = OperandType::UNSIGNED,
                                 .min = 1,
                                 .max = SIZE_MAX,
                                 .rangeMessage = "capacity must be 1 or more",
                                 .parseMax = UINT64_MAX}};
constexpr Operand ENABLE[] = {Choice("on or off", ON_OFF, false)};
// Allows the whole 64-bit range, since the real bound depends on where the clock stands at the
// time; Advance works that out and refuses what goes beyond it.
constexpr Operand ADVANCE[] = {{.placeholder = "MICROSECONDS",
                                .what = "microseconds",
                                .type = OperandType::UNSIGNED,
                                .max = UINT64_MAX,
                                .unit = &MICROSECONDS}};
constexpr Operand PATH[] = {
    {.placeholder = "PATH", .what = "path", .type = OperandType::TEXT, .file = true}};

constexpr Kind READS = Kind::READS;
constexpr Kind CHANGES = Kind::CHANGES;
// For the rows that change what the slots hold or how they identify themselves: reset, place,
// firmware, slot-limit and replay. Rows that only drive lines, counters, registers, the clock or
// the trace use CHANGES.
constexpr Kind LAYOUT = Kind::CHANGES_LAYOUT;
// Files on the server, the clock (the panel keeps its own), the trace.
constexpr PanelOffer NOT_OFFERED = PanelOffer::NOT_OFFERED;

// calls lists the control functions a command calls, separated by spaces.
constexpr Command COMMANDS[] = {
    {"sim",
     "reset",
     {},
     "empty every slot, clear the trace, time 0",
     "ulvex_sim_reset ulvex_sim_load_config",
     LAYOUT,
     &Reset,
     "--start-layout: then the layout of the start (ULVEX_SIM_CONFIG, or pwm in 2 and enc\n"
     "in 4) instead of empty slots.",
     RESET_OPTIONS,
     NOT_OFFERED},
    {"sim", "place", PLACE, "put a fresh module into a slot", "ulvex_sim_place_module", LAYOUT,
     &Place},
    {"sim", "firmware", FIRMWARE, "the firmware version a module reports",
     "ulvex_sim_set_firmware_version", LAYOUT, &Firmware},
    {"sim", "slot-limit", LIMIT, "what the slot-limit query answers", "ulvex_sim_set_slot_limit",
     LAYOUT, &SlotLimit},
    {"sim", "inputs", INPUTS, "set a PWM module's digital input lines (line n in bit n)",
     "ulvex_sim_pwm_get_inputs ulvex_sim_pwm_set_inputs", CHANGES, &Inputs,
     "LINES sets all eight lines at once (0x09: lines 0 and 3 on, the rest off);\n"
     "N=1 or N=0 sets line N (0 to 7) alone and keeps the others as they are\n"
     "(sim inputs 2 3=1 5=0). Words apply in order: sim inputs 2 0 3=1 leaves\n"
     "only line 3 on. The lines are read back (ulvex_sim_pwm_get_inputs, no\n"
     "register) only for an N= word before any mask."},
    {"sim", "zero-pair", ZERO_PAIR,
     "what a PWM module's high or low count pair holding 0 lasts: 0 us or 65536 counts",
     "ulvex_sim_pwm_set_zero_pair", CHANGES, &ZeroPair,
     "The driver writes 0 for a count of 0 and for a prescaled 65536 alike. 0 (the\n"
     "default): 0 us, so 0 % and 100 % hold the output steady; 65536: 65536 counts,\n"
     "so the longest time (8388608 us) runs. The burst count keeps its rule."},
    {"sim", "fail-select", FAIL_SELECT,
     "fail the next COUNT channel-select read-backs (-1: all, 0: none)",
     "ulvex_sim_pwm_fail_select", CHANGES, &FailSelect},
    {"sim", "channel", SLOT_CHANNEL, "what a PWM channel has latched", "ulvex_sim_pwm_get_channel",
     READS, &Channel},
    {"sim", "masks", ONLY_SLOT, "a PWM module's selection, sync and trigger masks",
     "ulvex_sim_pwm_get_masks", READS, &Masks},
    {"sim", "counter", COUNTER, "set an encoder axis's counter", "ulvex_sim_encoder_set_counter",
     CHANGES, &Counter},
    {"sim", "get-counter", SLOT_AXIS, "an encoder axis's counter as it is now",
     "ulvex_sim_encoder_get_counter", READS, &GetCounter},
    {"sim", "lines", SET_LINES, "set an encoder axis's input lines", "ulvex_sim_encoder_set_lines",
     CHANGES, &Lines, "Name the lines that are 1; none sets all to 0."},
    {"sim", "move", MOVE,
     "move an encoder axis by STEPS at RATE steps per second over virtual time",
     "ulvex_sim_encoder_move ulvex_sim_module_at", CHANGES, &Move,
     "The lines change as time advances (sim advance)."},
    {"sim", "index", INDEX, "set an encoder axis's index line", "ulvex_sim_encoder_set_index",
     CHANGES, &Index},
    {"sim", "trigger", TRIGGER, "drive a PWM module's hardware trigger input",
     "ulvex_sim_pwm_set_trigger ulvex_sim_advance ulvex_sim_now", CHANGES, &Trigger,
     "Mode-1 channels start on a rising edge, mode-2 channels on a falling edge.\n"
     "A pulse rises, advances the clock by WIDTH_US (1) and falls; Ctrl-C ends a\n"
     "long one early (it falls then, says how long it was high and exits 130)."},
    {"sim", "output", SLOT_CHANNEL, "a PWM channel's output level now", "ulvex_sim_pwm_output",
     READS, &Output},
    {"sim", "stick", STICK,
     "hold an encoder axis's lines at a level, whatever drives them (a fault)",
     "ulvex_sim_encoder_stick_lines", CHANGES, &Stick,
     "LINE is first, second or index. Each call replaces the last; none frees\n"
     "every line. Sticking or freeing a\n"
     "line is a change the axis counts, as on the wire."},
    {"sim", "set-register", SET_REGISTER, "a register reads VALUE (all 32 bits) until cleared",
     "ulvex_sim_set_register", CHANGES, &SetRegister,
     "Scripted reads come before the module: first queued ones, then this."},
    {"sim", "queue-reads", QUEUE_READS, "the next reads of a register return these",
     "ulvex_sim_queue_reads", CHANGES, &QueueReads},
    {"sim", "clear-register", CLEAR_REGISTER, "drop a register's scripted reads",
     "ulvex_sim_clear_register", CHANGES, &ClearRegister},
    {"sim",
     "trace-settings",
     {},
     "whether the trace records, and how much it keeps",
     "ulvex_sim_trace_get_settings",
     READS,
     &TraceSettings,
     {},
     {},
     NOT_OFFERED},
    {"sim",
     "trace-capacity",
     CAPACITY,
     "how many accesses the trace keeps (older are dropped)",
     "ulvex_sim_trace_set_capacity",
     CHANGES,
     &TraceCapacity,
     {},
     {},
     NOT_OFFERED},
    {"sim",
     "trace-enable",
     ENABLE,
     "record port accesses, or stop recording",
     "ulvex_sim_trace_enable",
     CHANGES,
     &TraceEnable,
     {},
     {},
     NOT_OFFERED},
    {"sim",
     "advance",
     ADVANCE,
     "advance the virtual clock",
     "ulvex_sim_advance ulvex_sim_now",
     CHANGES,
     &Advance,
     "At most up to the clock's end (18446744073709551614 us). Ctrl-C ends a long\n"
     "advance early; it then says how far it got and exits 130.",
     {},
     NOT_OFFERED},
    {"sim", "now", {}, "the virtual clock", "ulvex_sim_now", READS, &Now},
    {"sim",
     "vcd",
     PATH,
     "write every signal change to a VCD file (place modules first)",
     "ulvex_sim_vcd_open",
     CHANGES,
     &VcdOpen,
     {},
     {},
     NOT_OFFERED},
    {"sim",
     "vcd-close",
     {},
     "close the VCD file",
     "ulvex_sim_vcd_close",
     CHANGES,
     &VcdClose,
     {},
     {},
     NOT_OFFERED},
    {"sim",
     "trace",
     {},
     "the port accesses so far, by slot and register",
     "ulvex_sim_trace_size ulvex_sim_trace_get",
     READS,
     &Trace,
     {},
     {},
     NOT_OFFERED},
    {"sim",
     "trace-clear",
     {},
     "clear the trace",
     "ulvex_sim_trace_clear",
     CHANGES,
     &TraceClear,
     {},
     {},
     NOT_OFFERED},
    {"sim",
     "decode",
     {},
     "the trace as the simulator decodes it",
     "ulvex_sim_trace_size ulvex_sim_trace_format",
     READS,
     &Decode,
     {},
     {},
     NOT_OFFERED},
    {"sim",
     "replay",
     REPLAY_OPERANDS,
     "make a trace file's accesses again: the modules it names, its writes at their times",
     "ulvex_sim_trace_replay",
     LAYOUT,
     &RunSimReplay,
     "Places the modules the trace named (slots it names nothing in are emptied),\n"
     "makes every recorded access again at its recorded time from the clock's\n"
     "present time on, and writes the waveform to VCD if given. Reads of what the\n"
     "model alone determines (identification, firmware, settings kept as written)\n"
     "are compared with the trace: the first difference is shown, and makes the\n"
     "exit code 1. Reads of inputs, lines and counts are not compared.",
     {},
     NOT_OFFERED},
};

} // namespace

// The span takes its length from the array, so a new row needs no count to be changed. It refers
// to COMMANDS without copying it, which is sound because the table exists for the whole run.
std::span<const Command> SimCommands() {
    return COMMANDS;
}

} // namespace kovctl
