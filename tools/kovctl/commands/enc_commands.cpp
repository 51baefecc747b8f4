// kovctl enc ...: one command for each export of kov_Ostrin.
#include <algorithm>
#include <array>
#include <string>

#include "commands/groups.h"
#include "commands/library_identity.h"
#include "kov_Ostrin.h"
#include "kov_helpers.h"
#include "results/output.h"
#include "table/command.h"
#include "table/operands.h"

namespace kovctl {

namespace {

// What enc mode takes: the modes' own names, then a short one.
constexpr NamedValue MODES[] = {{"stop", KOV_OSTRIN_MODE_STOP},
                                {"cw-ccw", KOV_OSTRIN_MODE_CW_CCW},
                                {"pulse-dir", KOV_OSTRIN_MODE_PULSE_DIR},
                                {"ab-phase", KOV_OSTRIN_MODE_AB_PHASE},
                                {"ab", KOV_OSTRIN_MODE_AB_PHASE}};
// Names that repeat a mode go after this many. EncoderModeNames() cuts the table here, so GetMode
// finds ab-phase for that mode and cannot answer with its short form ab.
constexpr std::size_t MODE_NAME_COUNT = 4; // the first four, one per mode

// The ending of the commands that have only a status to show. Callers write the driver call as the
// last argument, so the driver has already run when the report is made.
int Finish(Context &context, const Command &command, const Values &values, int32_t status) {
    Report report(context, command, values);
    report.Status(status);
    return report.Finish();
}

struct SlotAxis {
    int32_t slot;
    int32_t axis;
};

// Operands are read by position, so a command that uses this needs a table that starts with slot
// and axis. SetMode and SetXor take their own value from position 2.
SlotAxis TakeSlotAxis(const Values &values) {
    const int32_t slot = values.Int(0);
    const int32_t axis = values.Int(1);
    return {slot, axis};
}

int Init(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    return Finish(context, command, values, kov_Ostrin_Init(slot));
}

int Firmware(Context &context, const Command &command, const Values &values) {
    const int32_t slot = values.Int(0);
    // No module check in this export: it reads whatever the slot answers.
    Report report(context, command, values);
    // The export returns the version itself and no separate status, so the number is shown as it
    // comes and no status is reported.
    report.Number("firmware version", "firmware_version", kov_Ostrin_GetFirmwareVersion(slot));
    return report.Finish();
}

int Version(Context &context, const Command &command, const Values & /*values*/) {
    // A lambda without captures converts to the plain function pointer that ReportLibraryVersion
    // takes.
    return ReportLibraryVersion(context, command, [] { return kov_Ostrin_GetLibVersion(); });
}

int Date(Context &context, const Command &command, const Values & /*values*/) {
    return ReportLibraryDate(context, command, [](char *date) { kov_Ostrin_GetLibDate(date); });
}

// The mode goes to the driver as it was given, and the driver's status is the answer. Setting a
// mode also resets the axis's counter, so a count that is still needed has to be read first.
int SetMode(Context &context, const Command &command, const Values &values) {
    const SlotAxis at = TakeSlotAxis(values);
    const int32_t mode = values.Int(2);
    return Finish(context, command, values, kov_Ostrin_SetMode(at.slot, at.axis, mode));
}

// Gives the mode three ways: the number with the driver header's display name, the name the
// command line takes, and the display name alone.
int GetMode(Context &context, const Command &command, const Values &values) {
    const SlotAxis at = TakeSlotAxis(values);
    int32_t mode = 0;
    const int32_t status = kov_Ostrin_GetMode(at.slot, at.axis, &mode);
    Report report(context, command, values);
    // The mode is shown only when the read succeeded; otherwise the 0 it starts with would pass
    // for an answer.
    if (status == 0) {
        const char *name = kov_encoder_mode_name(mode);
        report.Add("mode", "mode", std::to_string(mode) + " " + (name == nullptr ? "?" : name),
                   mode);
        // The name enc mode takes, so that a result can be typed back in.
        const auto typed = std::find_if(EncoderModeNames().begin(), EncoderModeNames().end(),
                                        [&](const NamedValue &n) { return n.value == mode; });
        // Empty when the mode has none of the command line's names. The number above is still
        // shown then, so an unknown mode is not lost.
        report.Text("", "mode_name",
                    typed == EncoderModeNames().end() ? std::string_view{} : typed->name);
        report.Text("", "mode_label", name == nullptr ? "" : name);
    }
    report.Status(status);
    return report.Finish();
}

int SetXor(Context &context, const Command &command, const Values &values) {
    const SlotAxis at = TakeSlotAxis(values);
    const int32_t value = values.Int(2);
    return Finish(context, command, values, kov_Ostrin_SetXOR(at.slot, at.axis, value));
}

int GetXor(Context &context, const Command &command, const Values &values) {
    const SlotAxis at = TakeSlotAxis(values);
    int32_t value = 0;
    const int32_t status = kov_Ostrin_GetXOR(at.slot, at.axis, &value);
    Report report(context, command, values);
    // Without this test a failed read would show the starting 0, which is also the value for XOR
    // off.
    if (status == 0) {
        report.Number("xor", "xor", value);
    }
    report.Status(status);
    return report.Finish();
}

// Takes no start value: the operands are slot and axis alone.
int Reset(Context &context, const Command &command, const Values &values) {
    const SlotAxis at = TakeSlotAxis(values);
    return Finish(context, command, values, kov_Ostrin_ResetEncoder(at.slot, at.axis));
}

int Count(Context &context, const Command &command, const Values &values) {
    const SlotAxis at = TakeSlotAxis(values);
    uint32_t count = 0;
    const int32_t status = kov_Ostrin_Read32BitEncoder(at.slot, at.axis, &count);
    Report report(context, command, values);
    if (status == 0) {
        // One 32-bit pattern in three notations. With all bits set it reads 4294967295 counts
        // (0xFFFFFFFF, signed -1), which is how a counter that went one step below zero looks.
        report.Add("count", "count",
                   std::to_string(count) + " counts (0x" + Hex(count, 8) + ", signed " +
                       std::to_string(static_cast<int32_t>(count)) + ")",
                   count);
        // The signed reading is already in the text above; here it gets a key of its own, so that
        // a program need not convert the unsigned count.
        report.Add("", "signed_count", "", static_cast<int32_t>(count));
    }
    report.Status(status);
    return report.Finish();
}

// One driver call fills all three lines, so they are shown together or, when the status is not 0,
// not at all.
int Lines(Context &context, const Command &command, const Values &values) {
    const SlotAxis at = TakeSlotAxis(values);
    int32_t first = 0;
    int32_t second = 0;
    int32_t index = 0;
    const int32_t status = kov_Ostrin_GetLineStatus(at.slot, at.axis, &first, &second, &index);
    Report report(context, command, values);
    if (status == 0) {
        report.Number("first line", "first", first);
        report.Number("second line", "second", second);
        report.Number("index line", "index", index);
    }
    report.Status(status);
    return report.Finish();
}

int Index(Context &context, const Command &command, const Values &values) {
    const SlotAxis at = TakeSlotAxis(values);
    int32_t index = 0;
    const int32_t status = kov_Ostrin_GetIndex(at.slot, at.axis, &index);
    Report report(context, command, values);
    if (status == 0) {
        // The same label and key as in Lines, so the index line reads alike from both commands.
        report.Number("index line", "index", index);
    }
    report.Status(status);
    return report.Finish();
}

// The shared refusal codes must equal this driver's own. The pwm commands assert the same for
// theirs, so a change in either driver's header stops the build.
static_assert(REFUSED_SLOT == KOV_OSTRIN_ERR_SLOT && REFUSED_CHANNEL == KOV_OSTRIN_ERR_CHANNEL);
// The order is the one SetMode reads: slot, axis, mode. The choice is built from the whole of
// MODES, so it knows the short name ab and also stop, which the rule's text leaves out of the
// modes to set.
constexpr Operand SET_MODE[] = {
    SLOT, AXIS,
    RuledBy(Choice("mode", MODES, true), KOV_OSTRIN_ERR_VALUE,
            "cw-ccw, pulse-dir or ab-phase (1 to 3; stop is only read back)")};
constexpr Operand SET_XOR[] = {
    SLOT, AXIS,
    RuledBy(Choice("XOR value", ON_OFF, true), KOV_OSTRIN_ERR_VALUE, "off or on (0 or 1)")};

// CHANGES marks the rows that initialise, set or reset something; the rows that only ask, the
// library's version and date among them, are READS.
constexpr Kind READS = Kind::READS;
constexpr Kind CHANGES = Kind::CHANGES;

// The operand table and the function of a row belong together, because the function reads its
// operands by position. SetMode with SLOT_AXIS, for example, would ask for a third operand that
// the table does not have.
constexpr Command COMMANDS[] = {
    {"enc", "init", ONLY_SLOT, "initialise the module", "kov_Ostrin_Init", CHANGES, &Init},
    {"enc", "firmware", ONLY_SLOT, "the module's firmware version (no module check)",
     "kov_Ostrin_GetFirmwareVersion", READS, &Firmware},
    {"enc", "version", {}, "the library version", "kov_Ostrin_GetLibVersion", READS, &Version},
    {"enc", "date", {}, "the library date", "kov_Ostrin_GetLibDate", READS, &Date},
    {"enc", "mode", SET_MODE, "set an axis's counting mode (resets its counter)",
     "kov_Ostrin_SetMode", CHANGES, &SetMode},
    {"enc", "get-mode", SLOT_AXIS, "read an axis's counting mode", "kov_Ostrin_GetMode", READS,
     &GetMode},
    {"enc", "xor", SET_XOR, "set an axis's XOR bit (resets its counter)", "kov_Ostrin_SetXOR",
     CHANGES, &SetXor},
    {"enc", "get-xor", SLOT_AXIS, "read an axis's XOR bit", "kov_Ostrin_GetXOR", READS, &GetXor},
    {"enc", "reset", SLOT_AXIS, "reset an axis's counter", "kov_Ostrin_ResetEncoder", CHANGES,
     &Reset},
    {"enc", "count", SLOT_AXIS, "read an axis's 32-bit counter", "kov_Ostrin_Read32BitEncoder",
     READS, &Count},
    {"enc", "lines", SLOT_AXIS, "read an axis's three input lines", "kov_Ostrin_GetLineStatus",
     READS, &Lines},
    {"enc", "index", SLOT_AXIS, "read an axis's index line", "kov_Ostrin_GetIndex", READS, &Index},
};

} // namespace

// The span points into the static table, so it stays valid for the whole run. Its order is that of
// MODES, which must therefore stay in mode order.
std::span<const NamedValue> EncoderModeNames() {
    return std::span<const NamedValue>{MODES}.first(MODE_NAME_COUNT);
}

std::span<const Command> EncoderCommands() {
    return COMMANDS;
}

} // namespace kovctl
