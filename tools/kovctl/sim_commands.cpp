// kovctl sim ...: the simulated backplane's control API. Each command names
// in its table entry the control functions it calls; they are looked up by
// name when it runs, so a simulator without one answers "not supported"
// and the controller's SDK answers "no simulated backplane".
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "interrupt.h"
#include "numbers.h"
#include "output.h"
#include "sim_library.h"
#include "sim_state.h"
#include "ulvex_sim.h"

namespace kovctl {

namespace {

// The control functions' types come from the simulator's header; kovctl
// takes only the types from it and never calls its declarations directly.
using SimAccess = ulvex_sim_access;
using VoidFn = decltype(&ulvex_sim_reset);
using PlaceFn = decltype(&ulvex_sim_place_module);
using FirmwareFn = decltype(&ulvex_sim_set_firmware_version);
using LimitFn = decltype(&ulvex_sim_set_slot_limit);
using InputsFn = decltype(&ulvex_sim_pwm_set_inputs);
using FailSelectFn = decltype(&ulvex_sim_pwm_fail_select);
using GetChannelFn = decltype(&ulvex_sim_pwm_get_channel);
using GetMasksFn = decltype(&ulvex_sim_pwm_get_masks);
using SetCounterFn = decltype(&ulvex_sim_encoder_set_counter);
using GetCounterFn = decltype(&ulvex_sim_encoder_get_counter);
using SetLinesFn = decltype(&ulvex_sim_encoder_set_lines);
using AdvanceFn = decltype(&ulvex_sim_advance);
using NowFn = decltype(&ulvex_sim_now);
using VcdOpenFn = decltype(&ulvex_sim_vcd_open);
using TraceSizeFn = decltype(&ulvex_sim_trace_size);
using TraceGetFn = decltype(&ulvex_sim_trace_get);
using MoveFn = decltype(&ulvex_sim_encoder_move);
using IndexFn = decltype(&ulvex_sim_encoder_set_index);
using TriggerFn = decltype(&ulvex_sim_pwm_set_trigger);
using TraceFormatFn = decltype(&ulvex_sim_trace_format);
using ZeroPairFn = decltype(&ulvex_sim_pwm_set_zero_pair);
using OutputFn = decltype(&ulvex_sim_pwm_output);
using StickFn = decltype(&ulvex_sim_encoder_stick_lines);
using SetRegisterFn = decltype(&ulvex_sim_set_register);
using QueueReadsFn = decltype(&ulvex_sim_queue_reads);
using ClearRegisterFn = decltype(&ulvex_sim_clear_register);
using TraceSettingsFn = decltype(&ulvex_sim_trace_get_settings);
using CapacityFn = decltype(&ulvex_sim_trace_set_capacity);
using EnableFn = decltype(&ulvex_sim_trace_enable);

// enc and encoder carry the same value, so either spelling puts an encoder module into the slot.
constexpr std::array<NamedValue, 4> MODULES{{{"empty", ULVEX_SIM_EMPTY},
                                             {"pwm", ULVEX_SIM_PWM},
                                             {"enc", ULVEX_SIM_ENCODER},
                                             {"encoder", ULVEX_SIM_ENCODER}}};
// Each value is a mask that Lines ORs together, so none, being 0, adds nothing. Stick searches the
// same table by name but skips the entry whose value is 0 and deals with the word none itself.
constexpr std::array<NamedValue, 4> LINES{{{"first", ULVEX_SIM_ENCODER_LINE_FIRST},
                                           {"second", ULVEX_SIM_ENCODER_LINE_SECOND},
                                           {"index", ULVEX_SIM_ENCODER_LINE_INDEX},
                                           {"none", 0}}};
// The chosen value goes to ulvex_sim_trace_enable as it stands, 1 to record and 0 to stop.
constexpr std::array<NamedValue, 2> ON_OFF{{{"on", 1}, {"off", 0}}};
// A pulse as short as the clock's step: one microsecond, still one a viewer shows.
constexpr uint64_t DEFAULT_PULSE_US = 1;
// Far longer than a trigger pulse, and far from the clock's end.
constexpr uint64_t MAX_PULSE_US = 3'600'000'000;

// Function must be the type of the very function that name spells: the lookup goes by the string
// alone, so the compiler cannot notice a wrong pair. A name used here also belongs in the
// command's table entry.
template <typename Function> Function Sim(const char *name) {
    return SimCast<Function>(FindSimFunction(name));
}

// The control functions answer 0, or -1 for an argument out of range.
int FinishControl(Report &report, int result) {
    // A status is added only on failure; a successful report holds just the fields its command
    // added. Commands that read something back pass their result through here too, after adding
    // fields only on success.
    if (result != 0) {
        report.Status(result, {"REFUSED", "the simulator refused an argument out of range"});
    }
    return report.Finish();
}

// Ends a command that has nothing to show but its outcome. The control call is usually written as
// the last argument, so it has already run when the report is made; commands whose control
// function gives no result pass 0.
int Done(Context &context, const Command &command, int result) {
    Report report(context, command);
    return FinishControl(report, result);
}

int Reset(Context &context, const Command &command, Args &args) {
    // The operands are settled before the simulator is called, so a command line that is turned
    // down leaves the backplane as it was. The other commands that change something keep the same
    // order.
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // This function gives no result to check, so the 0 passed to Done below stands for success.
    Sim<VoidFn>("ulvex_sim_reset")();
    return Done(context, command, 0);
}

int Place(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t module = args.Choice("module", MODULES, false);
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(context, command, Sim<PlaceFn>("ulvex_sim_place_module")(slot, module));
}

int Firmware(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const uint32_t version = args.Uint("version");
    // The range is checked on the full 32 bits, before the cast to uint8_t below, which would turn
    // 256 into 0 and set a version nobody asked for. Ok comes first so that an operand that failed
    // to parse gets its own message, not this one.
    if (args.Ok() && version > UINT8_MAX) {
        return UsageError(context, command, "version must be 0 to 255");
    }
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(
        context, command,
        Sim<FirmwareFn>("ulvex_sim_set_firmware_version")(slot, static_cast<uint8_t>(version)));
}

int SlotLimit(Context &context, const Command &command, Args &args) {
    // The limit is signed and goes on without a range check of its own; the trace shows it signed
    // again, see Describe.
    const int32_t limit = args.Int("limit");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    Sim<LimitFn>("ulvex_sim_set_slot_limit")(limit);
    return Done(context, command, 0);
}

int Inputs(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const uint32_t lines = args.Uint("input lines");
    if (args.Ok() && lines > UINT8_MAX) {
        return UsageError(context, command, "input lines must be 0 to 255 (line n in bit n)");
    }
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(context, command,
                Sim<InputsFn>("ulvex_sim_pwm_set_inputs")(slot, static_cast<uint8_t>(lines)));
}

// What a count pair of 0 lasts, by the count it stands for.
constexpr std::array<NamedValue, 2> ZERO_PAIRS{
    {{"0", ULVEX_SIM_ZERO_PAIR_EMPTY}, {"65536", ULVEX_SIM_ZERO_PAIR_FULL}}};

int ZeroPair(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    // The operand picks an entry of ZERO_PAIRS by its text and is not passed on as a number: 65536
    // becomes ULVEX_SIM_ZERO_PAIR_FULL.
    const int32_t reading = args.Choice("reading", ZERO_PAIRS, false);
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(context, command, Sim<ZeroPairFn>("ulvex_sim_pwm_set_zero_pair")(slot, reading));
}

int FailSelect(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    // Signed because -1 has a meaning of its own here, every read-back from now on, as the table's
    // help says.
    const int32_t count = args.Int("count");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(context, command, Sim<FailSelectFn>("ulvex_sim_pwm_fail_select")(slot, count));
}

int Channel(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t channel = args.Int("channel");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // The simulator fills this in through the pointer; the return value says only whether it did.
    // On a refusal the zeros are never shown.
    ulvex_sim_pwm_channel latched{};
    const int result = Sim<GetChannelFn>("ulvex_sim_pwm_get_channel")(slot, channel, &latched);
    Report report(context, command);
    if (result == 0) {
        // A count lasts 2 to the power of the prescaler in microseconds: prescaler 3 gives 8 us,
        // and 7 gives 128 us, so 65536 counts last the 8388608 us that the zero-pair help names.
        // The mask keeps the shift within 0 to 7, while the report prints the latched prescaler
        // unmasked.
        const uint32_t countUs = uint32_t{1} << (latched.prescaler & 7U);
        report.Number("high count", "high_count", latched.high_count);
        report.Number("low count", "low_count", latched.low_count);
        report.Number("burst count", "burst_count", latched.burst_count);
        // Add takes a text for people and a JSON value beside it. JSON has no hexadecimal numbers,
        // so the second form is decimal: a config of 16 shows as 0x10 and as 16.
        report.Add("config", "config", "0x" + Hex(latched.config, 2),
                   std::to_string(latched.config));
        report.Add("prescaler", "prescaler",
                   std::to_string(latched.prescaler) + " (" + std::to_string(countUs) +
                       " us per count)",
                   std::to_string(latched.prescaler));
        report.Number("enable", "enable", latched.enable);
        // The text calls every mode but 0 burst, while the JSON keeps the number that was latched.
        report.Add("count mode", "count_mode",
                   latched.count_mode == 0 ? "0 (continuous)" : "1 (burst)",
                   std::to_string(latched.count_mode));
        report.Number("starts", "starts", latched.starts);
    }
    return FinishControl(report, result);
}

int Masks(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    ulvex_sim_pwm_masks masks{};
    const int result = Sim<GetMasksFn>("ulvex_sim_pwm_get_masks")(slot, &masks);
    Report report(context, command);
    if (result == 0) {
        // Masks are easiest to read in hexadecimal, where each digit covers four channels, but the
        // JSON form has to be a decimal number: 0x81 goes out as 129.
        const auto byte = [&](std::string_view label, std::string_view key, uint8_t value) {
            report.Add(label, key, "0x" + Hex(value, 2), std::to_string(value));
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

int Counter(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t axis = args.Int("axis");
    // Read as unsigned, so a counter that stands for a negative position is given as its 32-bit
    // pattern, 4294967295 for -1.
    const uint32_t count = args.Uint("count");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(context, command,
                Sim<SetCounterFn>("ulvex_sim_encoder_set_counter")(slot, axis, count));
}

int GetCounter(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t axis = args.Int("axis");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // Only a start value: the counter comes back through the pointer, and it is reported only when
    // the result is 0, so a refusal is not mistaken for a count of 0.
    uint32_t count = 0;
    const int result = Sim<GetCounterFn>("ulvex_sim_encoder_get_counter")(slot, axis, &count);
    Report report(context, command);
    if (result == 0) {
        report.Number("counter", "counter", count, "counts");
    }
    return FinishControl(report, result);
}

int Lines(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t axis = args.Int("axis");
    uint32_t lines = 0;
    // The body runs before HasMore is asked, so at least one line must be named; leaving them all
    // out is an error and not a silent none.
    do {
        // The names add up in any order and a repeat changes nothing: first index gives FIRST |
        // INDEX, and none alone leaves 0. After a bad name the loop ends, and the partial mask is
        // dropped because Done then fails.
        lines |= static_cast<uint32_t>(args.Choice("line", LINES, false));
    } while (args.Ok() && args.HasMore());
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(
        context, command,
        Sim<SetLinesFn>("ulvex_sim_encoder_set_lines")(slot, axis, static_cast<uint8_t>(lines)));
}

int Move(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t axis = args.Int("axis");
    // Steps are signed, so the sign picks the direction, while the rate is unsigned. The clock
    // stands still here; the motion plays out when a later command advances it.
    const int32_t steps = args.Int("steps");
    const uint32_t rate = args.Uint("steps per second");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(context, command, Sim<MoveFn>("ulvex_sim_encoder_move")(slot, axis, steps, rate));
}

int Index(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t axis = args.Int("axis");
    const uint32_t level = args.Uint("level");
    // Checked before the cast to uint8_t, which would turn 256 into a valid-looking 0.
    if (args.Ok() && level > 1) {
        return UsageError(context, command, "level must be 0 or 1");
    }
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(
        context, command,
        Sim<IndexFn>("ulvex_sim_encoder_set_index")(slot, axis, static_cast<uint8_t>(level)));
}

// A long advance runs in steps that each take a moment of wall time, so
// that Ctrl-C can end it between two steps (and a session's owner serves
// its other clients there); the step grows while steps are
// quick (an empty backplane crosses any span in a few dozen) and shrinks
// while they are slow.
constexpr uint64_t FIRST_STEP_US = 10000;
// Between the two limits the step stays as it is. The gap is wider than a factor of two on purpose
// of arithmetic: a step of 19 ms doubles to about 38 ms, still far below SLOW_STEP, so the size
// does not swing back and forth.
constexpr auto QUICK_STEP = std::chrono::milliseconds(20);
constexpr auto SLOW_STEP = std::chrono::milliseconds(100);

// Advances the clock by up to microseconds, less when interrupted; how far.
uint64_t AdvanceInSteps(uint64_t microseconds) {
    // Looked up once for the whole run, not again for every step.
    const auto advance = Sim<AdvanceFn>("ulvex_sim_advance");
    uint64_t left = microseconds;
    uint64_t step = FIRST_STEP_US;
    // The interrupt is looked at only between steps: one that is already pending makes the result
    // 0, and one that comes during a step takes effect when that step is over. Callers tell an
    // early end by comparing the result with what they asked for.
    while (left > 0 && !Interrupted()) {
        // The last step is cut to what is left, so the clock never passes the requested time. For
        // 25000 us the steps are 10000 and then, if the first was quick, 15000 out of a possible
        // 20000.
        const uint64_t now_step = step < left ? step : left;
        const auto began = std::chrono::steady_clock::now();
        advance(now_step);
        left -= now_step;
        const auto took = std::chrono::steady_clock::now() - began;
        // The second test keeps the doubling from wrapping round to a smaller number. Starting
        // from 10000 us and always quick, 51 steps cover the whole 64-bit range.
        if (took < QUICK_STEP && step <= UINT64_MAX / 2) {
            step *= 2;
        } else if (took > SLOW_STEP && step > 1) {
            // The test for more than 1 keeps the step from reaching 0; a step of 0 would leave the
            // remainder unchanged and the loop would never end.
            step /= 2;
        }
    }
    return microseconds - left;
}

// Mode-1 channels start on the trigger line's rising edge, mode-2 channels
// on its falling edge; a pulse makes both.
constexpr std::array<NamedValue, 3> TRIGGER_LEVELS{{{"low", 0}, {"high", 1}, {"pulse", 2}}};

int Trigger(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    // 2 is no line level but the mark for a pulse, so it must not reach the simulator as it is;
    // the branch on level != 2 below sees to that.
    const int32_t level = args.Choice("level", TRIGGER_LEVELS, false);
    uint64_t width = DEFAULT_PULSE_US;
    // Only a pulse reads a width. After high or low a further word stays unread and is left for
    // Done to judge.
    if (args.Ok() && level == 2 && args.HasMore()) {
        width = args.Uint64("pulse width", MICROSECONDS, MAX_PULSE_US);
        // A width of 0 would put both edges at the same moment of virtual time, so the shortest
        // pulse is 1 us. The upper limit is one hour.
        if (args.Ok() && (width == 0 || width > MAX_PULSE_US)) {
            return UsageError(context, command, "a pulse lasts 1 to 3600000000 us");
        }
    }
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    const auto setTrigger = Sim<TriggerFn>("ulvex_sim_pwm_set_trigger");
    // A plain level is a single call and leaves the clock alone; whoever sets high must also set
    // low to get a falling edge.
    if (level != 2) {
        return Done(context, command, setTrigger(slot, static_cast<uint8_t>(level)));
    }
    // The rising edge comes first and can be refused. Returning then, before the clock moves,
    // means that a wrong slot costs no virtual time.
    const int rose = setTrigger(slot, 1);
    if (rose != 0) {
        return Done(context, command, rose);
    }
    // Ctrl-C ends the pulse early, with its falling edge then.
    const uint64_t high = AdvanceInSteps(width);
    // Runs whether or not the wait was cut short, so the command never leaves the line high just
    // because of Ctrl-C. The order of rise, wait and fall is what gives each channel mode its
    // edge.
    const int fell = setTrigger(slot, 0);
    Report report(context, command);
    // Read after the fall, so the reported time is that of the falling edge, interrupted or not.
    const uint64_t now = Sim<NowFn>("ulvex_sim_now")();
    report.Add("time", "time_us", std::to_string(now) + " us", std::to_string(now));
    // A refused falling edge counts for more than an interrupt: it is reported as a refusal.
    // Ctrl-C that arrives when the full width has already passed changes nothing, since high then
    // equals width.
    if (high == width || fell != 0) {
        return FinishControl(report, fell);
    }
    // Asked for 5000000 us and stopped after seven quick steps, this says after 1270000 of 5000000
    // us, as 10000 * (1 + 2 + 4 + ... + 64) is 1270000.
    report.Add("interrupted", "interrupted",
               "after " + std::to_string(high) + " of " + std::to_string(width) + " us",
               "{\"high_us\":" + std::to_string(high) +
                   ",\"requested_us\":" + std::to_string(width) + "}");
    // The report still has to be finished so that it is complete, but its exit code gives way to
    // the one for an interrupt.
    FinishControl(report, fell);
    return EXIT_INTERRUPTED;
}

int Advance(Context &context, const Command &command, Args &args) {
    // The clock is read before the operand, because how much may be asked for depends on where the
    // clock stands.
    const auto now = Sim<NowFn>("ulvex_sim_now");
    const uint64_t start = now();
    // Comparing with the room left, and not start + microseconds with the end, avoids a sum that
    // could wrap past 64 bits. With the clock at 1000000 us the room is 18446744073708551614 us.
    const uint64_t room = ULVEX_SIM_CLOCK_END - start;
    const uint64_t microseconds = args.Uint64("microseconds", MICROSECONDS, UINT64_MAX);
    // Refused as a whole instead of going as far as possible, so a request that cannot be met does
    // not move the clock at all.
    if (args.Ok() && microseconds > room) {
        return UsageError(context, command,
                          "microseconds must be at most " + std::to_string(room) +
                              ": the clock stands at " + std::to_string(start) +
                              " us and ends at " + std::to_string(ULVEX_SIM_CLOCK_END) + " us");
    }
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // Nonzero only after an interrupt, because AdvanceInSteps otherwise goes the whole way.
    // Advancing by 0 takes no step and ends as a normal success.
    const uint64_t left = microseconds - AdvanceInSteps(microseconds);
    // Asked again instead of worked out from start, so the report shows the simulator's own time.
    const uint64_t end = now();
    Report report(context, command);
    report.Add("time", "time_us", std::to_string(end) + " us", std::to_string(end));
    if (left == 0) {
        return report.Finish();
    }
    report.Add("interrupted", "interrupted",
               "after " + std::to_string(microseconds - left) + " of " +
                   std::to_string(microseconds) + " us",
               "{\"advanced_us\":" + std::to_string(microseconds - left) +
                   ",\"requested_us\":" + std::to_string(microseconds) + "}");
    // Completes the report, whose own exit code is dropped in favour of the interrupt's, as in
    // Trigger.
    report.Finish();
    return EXIT_INTERRUPTED;
}

int Now(Context &context, const Command &command, Args &args) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    const uint64_t now = Sim<NowFn>("ulvex_sim_now")();
    Report report(context, command);
    // The unit belongs to the text alone; the JSON value is a bare number and its key carries the
    // unit.
    report.Add("time", "time_us", std::to_string(now) + " us", std::to_string(now));
    return report.Finish();
}

int VcdOpen(Context &context, const Command &command, Args &args) {
    const std::string path = args.Text("path");
    // Outlives the report, which keeps a pointer to it.
    // cppcheck-suppress variableScope
    std::string reason;
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    Report report(context, command);
    // The file is opened before anything is added to the report, so the path appears only when the
    // simulator took it.
    if (Sim<VcdOpenFn>("ulvex_sim_vcd_open")(path.c_str()) != 0) {
        // The simulator says why where writing failed; shown here, once.
        reason = NewOutputFailure();
        // No write failure was noted, so the refusal came from the simulator itself, and this
        // general text names the causes.
        if (reason.empty()) {
            reason = "the waveform file cannot be written, or is the trace file";
        }
        // The report holds on to this pointer, so reason must not be changed between here and
        // Finish: an assignment could move its characters.
        report.Status(-1, {"REFUSED", reason.c_str()});
    } else {
        report.Text("vcd", "vcd", path);
    }
    return report.Finish();
}

int VcdClose(Context &context, const Command &command, Args &args) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // Gives no result, so the command reports success whether or not a file was open.
    Sim<VoidFn>("ulvex_sim_vcd_close")();
    return Done(context, command, 0);
}

// Returns the line for people and puts the same access as a JSON object into json, replacing what
// was there. The JSON keeps the plain address and value, while the text turns an address into slot
// and register where it can.
std::string Describe(const SimAccess &access, std::string &json) {
    // Whatever is neither a read nor a write is shown as L, a slot-limit query.
    const std::string kind = access.kind == ULVEX_SIM_READ    ? "R"
                             : access.kind == ULVEX_SIM_WRITE ? "W"
                                                              : "L";
    json = "{\"kind\":\"" + kind + "\",\"address\":" + std::to_string(access.address) +
           ",\"value\":" + std::to_string(access.value) + "}";
    if (kind == "L") {
        // The cast brings the sign back: the bits 0xFFFFFFFF print as -1 and not as 4294967295. An
        // L access has no slot or register, so it returns before the address is looked at.
        return "L slot limit = " + std::to_string(static_cast<int32_t>(access.value));
    }
    // The plain address stays in the text when it lies outside the slots.
    std::string where = "0x" + Hex(access.address, 4);
    // Below the base this subtraction wraps to a large number, which is why the test that follows
    // compares the address with the base as well. Inside the slots the quotient is the slot and
    // the remainder the register: one past the start of slot 2 is slot 2 reg 1.
    const uint32_t offset = access.address - ULVEX_SIM_SLOT_BASE;
    if (access.address >= ULVEX_SIM_SLOT_BASE &&
        offset / ULVEX_SIM_SLOT_SPAN < ULVEX_SIM_SLOT_COUNT) {
        where = "slot " + std::to_string(offset / ULVEX_SIM_SLOT_SPAN) + " reg " +
                std::to_string(offset % ULVEX_SIM_SLOT_SPAN);
    }
    // The arrow shows which way the data went: R slot 2 reg 1 -> 0x10 was read, W slot 2 reg 1 <-
    // 0x10 was written.
    return kind + " " + where + (kind == "R" ? " -> 0x" : " <- 0x") + Hex(access.value, 2);
}

int Trace(Context &context, const Command &command, Args &args) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // The size is taken once and bounds the loop. Nothing in the loop touches a port or moves the
    // clock, so reading the trace adds nothing to it.
    const size_t size = Sim<TraceSizeFn>("ulvex_sim_trace_size")();
    const auto get = Sim<TraceGetFn>("ulvex_sim_trace_get");
    std::string text = size == 0 ? "empty" : std::to_string(size) + " accesses";
    std::string json = "[";
    for (size_t i = 0; i < size; ++i) {
        SimAccess access{};
        get(i, &access);
        std::string entry;
        // Describe fills entry as it returns the text, so this has to come before the line that
        // appends entry to the JSON.
        text += "\n  " + Describe(access, entry);
        json += (i == 0 ? "" : ",") + entry;
    }
    Report report(context, command);
    // The closing bracket is added only here, so an empty trace gives the valid list [] beside the
    // text empty.
    report.Add("trace", "trace", text, json + "]");
    return report.Finish();
}

int TraceClear(Context &context, const Command &command, Args &args) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    Sim<VoidFn>("ulvex_sim_trace_clear")();
    return Done(context, command, 0);
}

int Decode(Context &context, const Command &command, Args &args) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    const size_t size = Sim<TraceSizeFn>("ulvex_sim_trace_size")();
    const auto format = Sim<TraceFormatFn>("ulvex_sim_trace_format");
    std::string text = size == 0 ? "empty" : std::to_string(size) + " accesses";
    std::string json = "[";
    for (size_t i = 0; i < size; ++i) {
        // A new zeroed buffer for each access, with its size passed along, so no text is carried
        // over from the line before.
        std::array<char, 256> line{};
        format(i, line.data(), line.size());
        text += "\n  " + std::string{line.data()};
        // This text is the simulator's own and may hold quotes or backslashes, so it goes through
        // JsonString; Trace builds its objects from numbers and fixed letters and needs no
        // escaping.
        json += (i == 0 ? "" : ",") + JsonString(line.data());
    }
    Report report(context, command);
    report.Add("trace", "trace", text, json + "]");
    return report.Finish();
}

int Output(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t channel = args.Int("channel");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // One return value serves two ends: 0 or more is the level, and a negative number means the
    // simulator refused.
    const int32_t level = Sim<OutputFn>("ulvex_sim_pwm_output")(slot, channel);
    Report report(context, command);
    if (level >= 0) {
        report.Add("output", "output", level != 0 ? "1 (high)" : "0 (low)", std::to_string(level));
    }
    // The level must not be passed on as it is, because FinishControl takes every nonzero result
    // for a refusal and a high output would look like one.
    return FinishControl(report, level < 0 ? -1 : 0);
}

// LINE=0|1 for each line held, or none to free them all.
int Stick(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const int32_t axis = args.Int("axis");
    // mask says which lines are held and levels at what, and levels only gets bits that mask has
    // too. first=1 index=0 gives the mask FIRST | INDEX and the levels FIRST.
    uint32_t mask = 0;
    uint32_t levels = 0;
    do {
        const std::string word = args.Text("line=level");
        // Leaves the loop before the word is taken apart, so a missing operand gets the message
        // from Done and not the one about line names.
        if (!args.Ok()) {
            break;
        }
        // In a do loop continue goes on to the HasMore test, so words after none are still read.
        // On its own none leaves the mask 0, which frees every line.
        if (word == "none") {
            continue;
        }
        const size_t equals = word.find('=');
        // Without an equals sign the position is npos and substr takes the whole word, so a bare
        // first is found as a name and then turned down for its empty level.
        const std::string name = word.substr(0, equals);
        const auto line = std::find_if(LINES.begin(), LINES.end(), [&](const NamedValue &n) {
            // Leaving out the 0 entry makes none=1 an error, since none is no line that could be
            // held.
            return n.name == name && n.value != 0;
        });
        const std::string level = equals == std::string::npos ? "" : word.substr(equals + 1);
        // The level is compared as text, so only the single characters 0 and 1 pass: first=01 and
        // first= are both refused.
        if (line == LINES.end() || (level != "0" && level != "1")) {
            return UsageError(context, command,
                              QuoteOperand(word) +
                                  " is not first=, second= or index= with 0 or 1, nor none");
        }
        mask |= static_cast<uint32_t>(line->value);
        levels |= level == "1" ? static_cast<uint32_t>(line->value) : 0U;
    } while (args.HasMore());
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(context, command,
                Sim<StickFn>("ulvex_sim_encoder_stick_lines")(
                    slot, axis, static_cast<uint8_t>(mask), static_cast<uint8_t>(levels)));
}

int SetRegister(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const uint32_t reg = args.Uint("register");
    // All 32 bits go through without a limit, so a read can be made to return more than a byte.
    const uint32_t value = args.Uint("value");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(context, command, Sim<SetRegisterFn>("ulvex_sim_set_register")(slot, reg, value));
}

int QueueReads(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const uint32_t reg = args.Uint("register");
    std::vector<uint32_t> values;
    do {
        // The values are kept in the order typed, and at least one is needed. A value that failed
        // to parse is stored as well, but it never reaches the simulator because Done fails below.
        values.push_back(args.Uint("value"));
    } while (args.Ok() && args.HasMore());
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Done(
        context, command,
        Sim<QueueReadsFn>("ulvex_sim_queue_reads")(slot, reg, values.data(), values.size()));
}

int ClearRegister(Context &context, const Command &command, Args &args) {
    const int32_t slot = args.Slot();
    const uint32_t reg = args.Uint("register");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // The result decides the report here too, so a register out of range shows as refused.
    return Done(context, command, Sim<ClearRegisterFn>("ulvex_sim_clear_register")(slot, reg));
}

int TraceSettings(Context &context, const Command &command, Args &args) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    ulvex_sim_trace_settings settings{};
    const int result = Sim<TraceSettingsFn>("ulvex_sim_trace_get_settings")(&settings);
    Report report(context, command);
    if (result == 0) {
        // The text says on or off and the JSON has a true or false without quotes, so a script
        // gets a real boolean.
        report.Add("recording", "enabled", settings.enabled != 0 ? "on" : "off",
                   settings.enabled != 0 ? "true" : "false");
        report.Number("capacity", "capacity", static_cast<int64_t>(settings.capacity), "accesses");
        report.Number("kept", "size", static_cast<int64_t>(settings.size), "accesses");
        report.Number("dropped", "dropped", static_cast<int64_t>(settings.dropped), "accesses");
    }
    return FinishControl(report, result);
}

int TraceCapacity(Context &context, const Command &command, Args &args) {
    const uint64_t capacity = args.Uint64("capacity");
    // The function gives no result, so a capacity of 0 has to be caught here. The comparison with
    // SIZE_MAX matters where size_t has 32 bits: there 4294967296 would be cut to 0 by the cast.
    if (args.Ok() && (capacity == 0 || capacity > SIZE_MAX)) {
        return UsageError(context, command, "capacity must be 1 or more");
    }
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    Sim<CapacityFn>("ulvex_sim_trace_set_capacity")(static_cast<size_t>(capacity));
    return Done(context, command, 0);
}

int TraceEnable(Context &context, const Command &command, Args &args) {
    const int32_t on = args.Choice("on or off", ON_OFF, false);
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // Gives no result either; once the operand has been accepted the command reports success.
    Sim<EnableFn>("ulvex_sim_trace_enable")(on);
    return Done(context, command, 0);
}

// exportName lists the control functions a command calls, separated by spaces.
constexpr Command COMMANDS[] = {
    {"sim", "reset", "", "empty every slot, clear the trace, time 0", "ulvex_sim_reset", &Reset},
    {"sim", "place", "SLOT pwm|enc|empty", "put a fresh module into a slot",
     "ulvex_sim_place_module", &Place},
    {"sim", "firmware", "SLOT VERSION", "the firmware version a module reports",
     "ulvex_sim_set_firmware_version", &Firmware},
    {"sim", "slot-limit", "LIMIT", "what the slot-limit query answers", "ulvex_sim_set_slot_limit",
     &SlotLimit},
    {"sim", "inputs", "SLOT LINES", "set a PWM module's digital input lines (line n in bit n)",
     "ulvex_sim_pwm_set_inputs", &Inputs},
    {"sim", "zero-pair", "SLOT 0|65536",
     "what a PWM module's high or low count pair holding 0 lasts: 0 us or 65536 counts",
     "ulvex_sim_pwm_set_zero_pair", &ZeroPair,
     "The driver writes 0 for a count of 0 and for a prescaled 65536 alike. 0 (the\n"
     "default): 0 us, so 0 % and 100 % hold the output steady; 65536: 65536 counts,\n"
     "so the longest time (8388608 us) runs. The burst count keeps its rule."},
    {"sim", "fail-select", "SLOT COUNT",
     "fail the next COUNT channel-select read-backs (-1: all, 0: none)",
     "ulvex_sim_pwm_fail_select", &FailSelect},
    {"sim", "channel", "SLOT CHANNEL", "what a PWM channel has latched",
     "ulvex_sim_pwm_get_channel", &Channel},
    {"sim", "masks", "SLOT", "a PWM module's selection, sync and trigger masks",
     "ulvex_sim_pwm_get_masks", &Masks},
    {"sim", "counter", "SLOT AXIS COUNT", "set an encoder axis's counter",
     "ulvex_sim_encoder_set_counter", &Counter},
    {"sim", "get-counter", "SLOT AXIS", "an encoder axis's counter as it is now",
     "ulvex_sim_encoder_get_counter", &GetCounter},
    {"sim", "lines", "SLOT AXIS first|second|index|none...", "set an encoder axis's input lines",
     "ulvex_sim_encoder_set_lines", &Lines, "Name the lines that are 1; none sets all to 0."},
    {"sim", "move", "SLOT AXIS STEPS RATE",
     "move an encoder axis by STEPS at RATE steps per second over virtual time",
     "ulvex_sim_encoder_move", &Move, "The lines change as time advances (sim advance)."},
    {"sim", "index", "SLOT AXIS 0|1", "set an encoder axis's index line",
     "ulvex_sim_encoder_set_index", &Index},
    {"sim", "trigger", "SLOT high|low|pulse [WIDTH_US]",
     "drive a PWM module's hardware trigger input",
     "ulvex_sim_pwm_set_trigger ulvex_sim_advance ulvex_sim_now", &Trigger,
     "Mode-1 channels start on a rising edge, mode-2 channels on a falling edge.\n"
     "A pulse rises, advances the clock by WIDTH_US (1) and falls; Ctrl-C ends a\n"
     "long one early (it falls then, says how long it was high and exits 130)."},
    {"sim", "output", "SLOT CHANNEL", "a PWM channel's output level now", "ulvex_sim_pwm_output",
     &Output},
    {"sim", "stick", "SLOT AXIS LINE=0|1...|none",
     "hold an encoder axis's lines at a level, whatever drives them (a fault)",
     "ulvex_sim_encoder_stick_lines", &Stick,
     "LINE is first, second or index. Each call replaces the last; none frees\n"
     "every line. Sticking or freeing a\n"
     "line is a change the axis counts, as on the wire."},
    {"sim", "set-register", "SLOT REGISTER VALUE",
     "a register reads VALUE (all 32 bits) until cleared", "ulvex_sim_set_register", &SetRegister,
     "Scripted reads come before the module: first queued ones, then this."},
    {"sim", "queue-reads", "SLOT REGISTER VALUE...", "the next reads of a register return these",
     "ulvex_sim_queue_reads", &QueueReads},
    {"sim", "clear-register", "SLOT REGISTER", "drop a register's scripted reads",
     "ulvex_sim_clear_register", &ClearRegister},
    {"sim", "trace-settings", "", "whether the trace records, and how much it keeps",
     "ulvex_sim_trace_get_settings", &TraceSettings},
    {"sim", "trace-capacity", "ENTRIES", "how many accesses the trace keeps (older are dropped)",
     "ulvex_sim_trace_set_capacity", &TraceCapacity},
    {"sim", "trace-enable", "on|off", "record port accesses, or stop recording",
     "ulvex_sim_trace_enable", &TraceEnable},
    {"sim", "advance", "MICROSECONDS", "advance the virtual clock",
     "ulvex_sim_advance ulvex_sim_now", &Advance,
     "At most up to the clock's end (18446744073709551614 us). Ctrl-C ends a long\n"
     "advance early; it then says how far it got and exits 130."},
    {"sim", "now", "", "the virtual clock", "ulvex_sim_now", &Now},
    {"sim", "vcd", "PATH", "write every signal change to a VCD file (place modules first)",
     "ulvex_sim_vcd_open", &VcdOpen},
    {"sim", "vcd-close", "", "close the VCD file", "ulvex_sim_vcd_close", &VcdClose},
    {"sim", "trace", "", "the port accesses so far, by slot and register",
     "ulvex_sim_trace_size ulvex_sim_trace_get", &Trace},
    {"sim", "trace-clear", "", "clear the trace", "ulvex_sim_trace_clear", &TraceClear},
    {"sim", "decode", "", "the trace as the simulator decodes it",
     "ulvex_sim_trace_size ulvex_sim_trace_format", &Decode},
};

} // namespace

// The span points at a constant table that lasts as long as the program, so a caller may keep it.
// The handlers have internal linkage and are reached from other sources only through the pointers
// in this table, so a new command needs an entry there.
std::span<const Command> SimCommands() {
    return COMMANDS;
}

} // namespace kovctl
