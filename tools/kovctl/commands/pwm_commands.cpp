// kovctl pwm ...: one command for each export of kov_Varnel.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "commands/groups.h"
#include "commands/library_identity.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "results/output.h"
#include "results/plan_output.h"
#include "table/command.h"
#include "table/operands.h"

namespace kovctl {

namespace {

// Also the size of the arrays that kov_Varnel_GetDI and kov_Varnel_GetSyncChannel fill through a
// bare pointer, so it must not be less than what they write.
constexpr int CHANNEL_COUNT = 8;

constexpr NamedValue COUNT_MODES[] = {{"continuous", KOV_VARNEL_COUNT_MODE_CONTINUOUS},
                                      {"burst", KOV_VARNEL_COUNT_MODE_BURST}};
// Used in both directions: the trigger command takes these names, and GetTrigger looks up the name
// for the mode it read.
constexpr NamedValue TRIGGER_MODES[] = {{"off", KOV_VARNEL_TRIGGER_OFF},
                                        {"mode1", KOV_VARNEL_TRIGGER_MODE1},
                                        {"mode2", KOV_VARNEL_TRIGGER_MODE2}};

// Channel 0 comes first, so inputs 0 and 2 alone give 1 0 1 0 0 0 0 0. The text is empty only
// before the first number, which is why no space leads it.
std::string Bits(const std::array<int32_t, CHANNEL_COUNT> &bits) {
    std::string text;
    for (const int32_t bit : bits) {
        text += text.empty() ? "" : " ";
        text += std::to_string(bit);
    }
    return text;
}

// For commands that have nothing to show but a status. The exports return int16_t, and widening it
// to int32_t keeps negative codes as they are.
int ReportStatus(Context &context, const Command &command, const Values &values, int32_t status) {
    Report report(context, command, values);
    report.Status(status);
    return report.Finish();
}

using SlotCall = int16_t(KOV_CALL *)(int32_t);
using SlotChannelCall = int16_t(KOV_CALL *)(int32_t, int32_t);

// The export is passed in and called here once the slot is read, so a command with only a slot
// needs no more than its export's name.
int RunSlot(Context &context, const Command &command, const Values &values, SlotCall call) {
    const int32_t slot = values.Int(0);
    return ReportStatus(context, command, values, call(slot));
}

// The channels this process gave a timing through a duty command: the
// driver's table holds their prescaler, as it does for no other.
std::array<uint8_t, 8> timedChannels{}; // channel n in bit n, per slot

// Channel 3 sets bit 0x08 in its slot's byte. Bits are only ever set: stopping or initialising
// does not clear them. A pair outside the arrays is ignored.
void MarkTimed(int32_t slot, int32_t channel) {
    if (slot >= 0 && slot < 8 && channel >= 0 && channel < 8) {
        timedChannels.at(static_cast<std::size_t>(slot)) |= static_cast<uint8_t>(1U << channel);
    }
}

// With the byte at 0x08, channel 3 answers true and channel 2 false. The range test has to come
// before the lookup, because at() throws for a slot outside the array.
bool Timed(int32_t slot, int32_t channel) {
    if (slot < 0 || slot >= 8 || channel < 0 || channel >= 8) {
        return true; // the driver refuses the start: nothing to warn of
    }
    const unsigned bits = timedChannels.at(static_cast<std::size_t>(slot));
    return ((bits >> static_cast<unsigned>(channel)) & 1U) != 0;
}

// The pulse count this process last gave each channel, -1 for none: burst
// mode throws it away.
std::array<std::array<int64_t, CHANNEL_COUNT>, 8> pulseCounts = [] {
    // A count is at most 4294967295 and the elements are 64 bits wide, so -1 cannot be mistaken
    // for a count. Zero could be, which is why value initialisation alone is not enough.
    std::array<std::array<int64_t, CHANNEL_COUNT>, 8> none{};
    for (auto &slot : none) {
        slot.fill(-1);
    }
    return none;
}();

// Returns a reference, so that Burst can store a count, and CountMode can read the earlier one and
// overwrite it. A pair out of range would throw std::out_of_range, so callers check the driver's
// status first.
int64_t &PulseCount(int32_t slot, int32_t channel) {
    // Only called after the driver accepted slot and channel.
    return pulseCounts.at(static_cast<std::size_t>(slot)).at(static_cast<std::size_t>(channel));
}

// Stop goes through here; Start does not, because it may have a warning to add to its status.
int RunSlotChannel(Context &context, const Command &command, const Values &values,
                   SlotChannelCall call) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    return ReportStatus(context, command, values, call(slot, channel));
}

int Init(Context &context, const Command &command, const Values &values) {
    return RunSlot(context, command, values, &kov_Varnel_Init);
}

int Firmware(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int16_t result = kov_Varnel_GetFirmwareVersion(slot);
    Report report(context, command, values);
    // One return value carries both answers: a negative one is a status, zero or more is the
    // version.
    if (result < 0) {
        report.Status(result);
    } else {
        report.Number("firmware version", "firmware_version", result);
    }
    return report.Finish();
}

int Version(Context &context, const Command &command, const Values & /*values*/) {
    return ReportLibraryVersion(context, command, [] { return kov_Varnel_GetLibVersion(); });
}

int Date(Context &context, const Command &command, const Values & /*values*/) {
    return ReportLibraryDate(context, command,
                             [](char *date) { (void)kov_Varnel_GetLibDate(date); });
}

int DigitalInputs(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    int32_t value = 0;
    std::array<int32_t, CHANNEL_COUNT> inputs{};
    const int16_t status = kov_Varnel_GetDI(slot, &value, inputs.data());
    Report report(context, command, values);
    if (status == 0) {
        // The driver fills the combined value and the separate states itself; neither is worked
        // out from the other here. The first is shown in hexadecimal, the second as one number for
        // each input.
        report.Add("inputs", "inputs", "0x" + Hex(static_cast<uint32_t>(value), 2), value);
        report.Add("inputs 0..7", "input_states", Bits(inputs), inputs);
    }
    report.Status(status);
    return report.Finish();
}

// The four period and duty forms share this: call the export, and on
// success show the timing the channel was given.
template <typename Value, typename Export, typename Plan>
int RunDuty(Context &context, const Command &command, const Values &values, Value frequencyOrHigh,
            Value dutyOrLow, int32_t slot, int32_t channel, Export call, Plan plan,
            DutyRequest::Form form) {
    // The driver is asked first and its status decides what is shown. The plan below comes from
    // the helper library and is not read back from the module, so call and plan must be for the
    // same form.
    const int16_t status = call(slot, channel, frequencyOrHigh, dutyOrLow);
    Report report(context, command, values);
    // Keeps the two numbers as they were given, with the form that tells their units. Both
    // uint32_t and float fit in a double without rounding.
    const DutyRequest request{form, static_cast<double>(frequencyOrHigh),
                              static_cast<double>(dutyOrLow)};
    if (status == 0) {
        AddPlan(report, plan(frequencyOrHigh, dutyOrLow), request);
        // Only after success: a refused duty command gives the channel no timing, so a later start
        // must still warn.
        MarkTimed(slot, channel);
    }
    // These two refusals depend on the counts that follow from the request, so their text is made
    // from it. The other statuses, success included, use the report's own text.
    if (status == KOV_VARNEL_ERR_HIGH_COUNT || status == KOV_VARNEL_ERR_LOW_COUNT) {
        report.Status(status, DutyStatusText(request, status));
    } else {
        report.Status(status);
    }
    return report.Finish();
}

// Positions 2 and 3 hold frequency and duty, or high and low time for the count form. The two
// numbers come before slot and channel in the call to RunDuty, and all four are integers, so a
// swapped order could still compile.
template <typename Export, typename Plan>
int DutyIntegers(Context &context, const Command &command, const Values &values, Export call,
                 Plan plan, DutyRequest::Form form) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    const uint32_t a = values.Uint(2);
    const uint32_t b = values.Uint(3);
    return RunDuty(context, command, values, a, b, slot, channel, call, plan, form);
}

int Duty(Context &context, const Command &command, const Values &values) {
    return DutyIntegers(context, command, values, &kov_Varnel_SetPWMDuty, &kov_plan_duty,
                        DutyRequest::Form::WHOLE);
}

// Export, planner and form all count in tenths: 10 is 1.0 Hz and 505 is 50.5 %. With a planner for
// whole units the timing shown would not be the one that was set.
int DutyDeci(Context &context, const Command &command, const Values &values) {
    return DutyIntegers(context, command, values, &kov_Varnel_SetPWMDutyDeci, &kov_plan_duty_deci,
                        DutyRequest::Form::TENTHS);
}

// The numbers are times in microseconds: high 250 and low 750 ask for a period of 1000, which is 1
// kHz at 25 %.
int DutyCount(Context &context, const Command &command, const Values &values) {
    return DutyIntegers(context, command, values, &kov_Varnel_SetPWMDutyCount, &kov_plan_duty_count,
                        DutyRequest::Form::COUNT);
}

// The driver and the planner get the same float values. Both numbers are cut to tenths in single
// precision, so a double on one side could end in another tenth than on the other.
int DutyFloat(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    const float frequency = values.Float(2);
    const float duty = values.Float(3);
    return RunDuty(context, command, values, frequency, duty, slot, channel,
                   &kov_Varnel_SetPWMDutyFloat, &kov_plan_duty_float, DutyRequest::Form::DECIMAL);
}

int Burst(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    const uint32_t pulses = values.Uint(2);
    const int16_t status = kov_Varnel_SetBurstCount(slot, channel, pulses);
    Report report(context, command, values);
    report.Status(status);
    // The driver keeps all 32 bits but writes two 8-bit registers.
    constexpr uint32_t REGISTER_PAIR_MAX = 0xFFFF;
    if (status == 0) {
        // Keeps the full count as it was given, not the low 16 bits, so that a later warning from
        // CountMode names the number the user knows. A refused call leaves the earlier count.
        PulseCount(slot, channel) = pulses;
    }
    // 70000 is 0x11170, so the warning says that it reaches the module as 4464 (0x1170); 65536
    // arrives as 0. 65535 is the largest count that passes without a warning.
    if (status == 0 && pulses > REGISTER_PAIR_MAX) {
        report.Warn("the pulse count " + std::to_string(pulses) + " reaches the module as " +
                    std::to_string(pulses & REGISTER_PAIR_MAX) +
                    " (its low 16 bits): the module counts at most 65535 pulses");
    }
    return report.Finish();
}

// Beyond setting the mode, this warns of two effects that the status does not tell: a pulse count
// lost to burst mode, and a mode number of which only some bits arrive.
int CountMode(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    const int32_t mode = values.Int(2);
    const int16_t status = kov_Varnel_SetPWMCountMode(slot, channel, mode);
    Report report(context, command, values);
    report.Status(status);
    // Leaves before PulseCount is used, which needs a slot and channel that the driver accepted. A
    // refused mode also changes nothing worth a warning.
    if (status != 0) {
        return report.Finish();
    }
    if (mode == KOV_VARNEL_COUNT_MODE_BURST) {
        // Said where this process gave the channel a count: the order that
        // loses it. Burst mode before the count, the order that works, is quiet.
        int64_t &earlier = PulseCount(slot, channel);
        // -1 means that this process gave no count, and a count of 1 is not changed by a reset to
        // 1, so both stay quiet. A count of 0 does warn.
        if (earlier >= 0 && earlier != 1) {
            report.Warn("burst mode resets the pulse count " + std::to_string(earlier) +
                        " set before to 1, written to the module: give the count with pwm "
                        "burst after this");
        }
        // Follows the reset in the module: choosing burst mode again stays quiet until pwm burst
        // gives another count.
        earlier = 1;
    } else if (mode != KOV_VARNEL_COUNT_MODE_CONTINUOUS) {
        // The driver keeps the low 8 bits and shifts them to bit 4 of the
        // configuration byte, in 8 bits: only bit 0 of the mode lands on the
        // count-mode bit, the next three above it, the rest are lost.
        const auto stored = static_cast<uint32_t>(mode) & 0xFFU;
        // Mode 2 gives 0x20 and mode 3 gives 0x30. Mode 16 is shifted out and gives 0x00, and so
        // does 256, which already lost its bit in the line above.
        const uint32_t bits = (stored << 4U) & 0xFFU;
        // Bit 0 becomes 0x10 after the shift, so odd numbers mean burst output: 3 does, 2 does
        // not. The stored pulse count is left alone in this branch, since only mode 1 resets it.
        const bool burst = (stored & 1U) != 0;
        std::string text = "count mode " + std::to_string(mode) +
                           " is neither 0 (continuous) nor 1 (burst): it reaches the module's "
                           "configuration byte as bits 0x" +
                           Hex(bits, 2) + " (the count-mode bit is 0x10), so the channel is in ";
        text += burst ? "burst output, without the reset of the pulse count that 1 makes"
                      : "continuous output";
        report.Warn(std::move(text));
    }
    return report.Finish();
}

// The start is sent before the timing is looked at, so the warning tells of a start already made
// and does not hold it back. For a slot or channel out of range only the driver's refusal is
// shown.
int Start(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    Report report(context, command, values);
    report.Status(kov_Varnel_PWMStart(slot, channel));
    if (!Timed(slot, channel)) {
        report.Warn("no timing was set for this channel in this process: the driver's table "
                    "starts empty in each process, so the start sends prescaler 0 with the "
                    "counts the module holds; set the timing in the same process first");
    }
    return report.Finish();
}

int Stop(Context &context, const Command &command, const Values &values) {
    return RunSlotChannel(context, command, values, &kov_Varnel_PWMStop);
}

// Changes one channel's membership and starts nothing; SyncStart and SyncStop then act on the
// group as a whole.
int Sync(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    const int32_t flag = values.Int(2);
    return ReportStatus(context, command, values, kov_Varnel_SetSyncChannel(slot, channel, flag));
}

int GetSync(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    std::array<int32_t, CHANNEL_COUNT> flags{};
    const int16_t status = kov_Varnel_GetSyncChannel(slot, flags.data());
    Report report(context, command, values);
    if (status == 0) {
        // The flags stand in channel order, once as text and once as the array itself. After a
        // failed read they would all show their starting 0, like an empty group, so they are left
        // out.
        report.Add("sync group 0..7", "sync_group", Bits(flags), flags);
    }
    report.Status(status);
    return report.Finish();
}

// Takes no channel: the driver starts the channels that were put in the group with pwm sync.
int SyncStart(Context &context, const Command &command, const Values &values) {
    return RunSlot(context, command, values, &kov_Varnel_SyncStart);
}

int SyncStop(Context &context, const Command &command, const Values &values) {
    return RunSlot(context, command, values, &kov_Varnel_SyncStop);
}

int Trigger(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    const int32_t mode = values.Int(2);
    return ReportStatus(context, command, values,
                        kov_Varnel_SetHardwareTrigChannel(slot, channel, mode));
}

// Tells two failures apart that share one return value: the driver's check refused the call, or
// the module was read and held a pair of bits that is no mode.
int GetTrigger(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t channel = values.Int(1);
    // The export stores -1 for the invalid pair; untouched, its -1 is the check's.
    constexpr int32_t UNTOUCHED = INT32_MIN;
    int32_t mode = UNTOUCHED;
    const int16_t status = kov_Varnel_GetHardwareTrigChannel(slot, channel, &mode);
    Report report(context, command, values);
    // Tests what the export stored and not its status. An invalid pair is thus still shown, as -1
    // (invalid), together with its status.
    if (mode != UNTOUCHED) {
        // The name pwm trigger takes, so that the answer can be typed back in.
        const auto named = std::find_if(std::begin(TRIGGER_MODES), std::end(TRIGGER_MODES),
                                        [&](const NamedValue &n) { return n.value == mode; });
        const bool known = named != std::end(TRIGGER_MODES);
        const std::string shown = known ? std::string{named->name} : std::string{"invalid"};
        report.Add("trigger mode", "trigger_mode", std::to_string(mode) + " (" + shown + ")", mode);
        // The text says invalid, but the key holds an empty Json for an unknown mode, so that a
        // program does not take the word for a name that pwm trigger accepts.
        report.Add("", "trigger_mode_name", "", known ? Json(std::string{named->name}) : Json());
        report.Status(status);
    } else {
        // Nothing was read here, so there is no mode to show, and the text is asked for by library
        // and status.
        report.Status(status, kov_status_text_of(KOV_LIBRARY_VARNEL, status));
    }
    return report.Finish();
}

static_assert(REFUSED_SLOT == KOV_VARNEL_ERR_SLOT && REFUSED_CHANNEL == KOV_VARNEL_ERR_CHANNEL);
// Slot and channel come first in each of the duty tables, which puts the two numbers at positions
// 2 and 3, where DutyIntegers and DutyFloat read them.
constexpr Operand DUTY_WHOLE[] = {SLOT, CHANNEL, Uint32("HZ", "frequency", &HERTZ),
                                  Uint32("PERCENT", "duty", &PERCENT)};
constexpr Operand DUTY_TENTHS[] = {SLOT, CHANNEL, Uint32("DECIHZ", "frequency", &TENTHS_HERTZ),
                                   Uint32("DECIPERCENT", "duty", &TENTHS_PERCENT)};
// The type must be FLOAT here, because DutyFloat reads these two with values.Float.
constexpr Operand DUTY_DECIMAL[] = {
    SLOT,
    CHANNEL,
    {.placeholder = "HZ", .what = "frequency", .type = OperandType::FLOAT, .unit = &HERTZ},
    {.placeholder = "PERCENT", .what = "duty", .type = OperandType::FLOAT, .unit = &PERCENT}};
constexpr Operand DUTY_COUNT[] = {SLOT, CHANNEL, Uint32("HIGH_US", "high time", &MICROSECONDS),
                                  Uint32("LOW_US", "low time", &MICROSECONDS)};
// No unit and no limit of 65535 is given: a larger count is let through, and Burst warns of it.
constexpr Operand BURST[] = {SLOT, CHANNEL, Uint32("PULSES", "pulse count")};
// Has no RuledBy, unlike the encoder's mode: numbers other than 0 and 1 are passed on, and the
// last branch of CountMode explains what becomes of them.
constexpr Operand COUNT_MODE[] = {SLOT, CHANNEL, Choice("count mode", COUNT_MODES, true)};
constexpr Operand SYNC[] = {SLOT, CHANNEL, Choice("sync flag", ON_OFF, true)};
constexpr Operand TRIGGER[] = {SLOT, CHANNEL, Choice("trigger mode", TRIGGER_MODES, true)};

constexpr Kind READS = Kind::READS;
constexpr Kind CHANGES = Kind::CHANGES;

// A row's function must match its operand table, as it reads the operands by position. The text
// after the function is optional and adds notes to the help; those for burst and count-mode
// describe the warnings above, so they change together.
constexpr Command COMMANDS[] = {
    {"pwm", "init", ONLY_SLOT, "initialise the module", "kov_Varnel_Init", CHANGES, &Init},
    {"pwm", "firmware", ONLY_SLOT, "the module's firmware version", "kov_Varnel_GetFirmwareVersion",
     READS, &Firmware},
    {"pwm", "version", {}, "the library version", "kov_Varnel_GetLibVersion", READS, &Version},
    {"pwm", "date", {}, "the library date", "kov_Varnel_GetLibDate", READS, &Date},
    {"pwm", "di", ONLY_SLOT, "read the 8 digital inputs", "kov_Varnel_GetDI", READS,
     &DigitalInputs},
    {"pwm", "duty", DUTY_WHOLE, "set frequency (Hz) and duty (%)", "kov_Varnel_SetPWMDuty", CHANGES,
     &Duty, "HZ and PERCENT are whole numbers."},
    {"pwm", "duty-deci", DUTY_TENTHS, "set frequency and duty in tenths (of Hz, of %)",
     "kov_Varnel_SetPWMDutyDeci", CHANGES, &DutyDeci, "10 is 1.0 Hz; 505 is 50.5 %."},
    {"pwm", "duty-float", DUTY_DECIMAL, "set frequency (Hz) and duty (%) as decimal numbers",
     "kov_Varnel_SetPWMDutyFloat", CHANGES, &DutyFloat,
     "Both are truncated to tenths, as single-precision floats."},
    {"pwm", "duty-count", DUTY_COUNT, "set high and low time in microseconds",
     "kov_Varnel_SetPWMDutyCount", CHANGES, &DutyCount},
    {"pwm", "burst", BURST, "set the pulses of a burst", "kov_Varnel_SetBurstCount", CHANGES,
     &Burst,
     "Choose burst mode first: it resets the count to 1. The module counts at most 65535\n"
     "pulses: a larger count reaches it as its low 16 bits, with a warning."},
    {"pwm", "count-mode", COUNT_MODE, "continuous or burst output", "kov_Varnel_SetPWMCountMode",
     CHANGES, &CountMode,
     "burst (1) resets the pulse count to 1; a number other than 0 and 1 is passed on,\n"
     "with a warning saying what reaches the module."},
    {"pwm", "start", SLOT_CHANNEL, "enable and start a channel", "kov_Varnel_PWMStart", CHANGES,
     &Start},
    {"pwm", "stop", SLOT_CHANNEL, "stop a channel", "kov_Varnel_PWMStop", CHANGES, &Stop},
    {"pwm", "sync", SYNC, "add a channel to the sync group or take it out",
     "kov_Varnel_SetSyncChannel", CHANGES, &Sync},
    {"pwm", "get-sync", ONLY_SLOT, "read the sync group", "kov_Varnel_GetSyncChannel", READS,
     &GetSync},
    {"pwm", "sync-start", ONLY_SLOT, "start the sync group", "kov_Varnel_SyncStart", CHANGES,
     &SyncStart},
    {"pwm", "sync-stop", ONLY_SLOT, "stop the sync group", "kov_Varnel_SyncStop", CHANGES,
     &SyncStop},
    {"pwm", "trigger", TRIGGER, "arm a channel for the hardware trigger",
     "kov_Varnel_SetHardwareTrigChannel", CHANGES, &Trigger},
    {"pwm", "get-trigger", SLOT_CHANNEL, "read a channel's hardware-trigger mode",
     "kov_Varnel_GetHardwareTrigChannel", READS, &GetTrigger},
};

} // namespace

// The table is static, so the span stays valid for the whole run, and commands keep the order they
// have there.
std::span<const Command> PwmCommands() {
    return COMMANDS;
}

} // namespace kovctl
