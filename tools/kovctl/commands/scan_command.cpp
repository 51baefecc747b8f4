// kovctl scan: every slot's module and firmware, as ScanBackplane reads them.
#include <string>

#include "commands/groups.h"
#include "commands/scan.h"
#include "results/output.h"
#include "table/command.h"

namespace kovctl {

namespace {

// The firmware text is built before the kind is known. For an unrecognised slot it would read ",
// firmware -1", so that case returns without it.
std::string Describe(const SlotScan &slot) {
    const std::string firmware = ", firmware " + std::to_string(slot.firmware);
    switch (slot.module) {
    case SlotModule::PWM:
        return "PWM module" + firmware;
    case SlotModule::ENCODER:
        return "encoder module" + firmware;
    case SlotModule::ENCODER_ABOVE_LIMIT:
        return "encoder module above the slot limit (the driver refuses it)" + firmware;
    case SlotModule::NONE:
        break;
    }
    return "empty, or a module neither driver knows";
}

// Tests each bound against its start value to see whether an encoder module set it, which gives
// four cases: both, low only, high only, neither.
std::string DescribeLimit(const BackplaneScan &scan) {
    const bool low = scan.limitAtLeast >= 0;
    const bool high = scan.limitBelow < BackplaneScan::SLOT_COUNT;
    if (low && high) {
        // limitBelow is itself refused, so the highest possible limit is one less. Accepted in 2
        // and refused in 5 gives "2 to 4"; accepted in 4 and refused in 5 leaves just "4".
        const int32_t top = scan.limitBelow - 1;
        return top == scan.limitAtLeast
                   ? std::to_string(top)
                   : std::to_string(scan.limitAtLeast) + " to " + std::to_string(top);
    }
    if (low) {
        return "at least " + std::to_string(scan.limitAtLeast);
    }
    if (high) {
        return "below " + std::to_string(scan.limitBelow);
    }
    return "not told: no encoder module to ask";
}

// An unknown firmware, -1 in the record, becomes a JSON null, so that a reader of the JSON can't
// take it for a version.
Json SlotJson(const SlotScan &slot) {
    return {{"slot", slot.slot},
            {"module", SlotModuleKey(slot.module)},
            {"firmware", slot.firmware < 0 ? Json{} : Json(slot.firmware)}};
}

// A bound still at its start value (-1 or SLOT_COUNT) becomes null instead of a number that looks
// measured.
Json LimitJson(const BackplaneScan &scan) {
    const auto bound = [](bool known, int32_t value) { return known ? Json(value) : Json(); };
    return {{"at_least", bound(scan.limitAtLeast >= 0, scan.limitAtLeast)},
            {"below", bound(scan.limitBelow < BackplaneScan::SLOT_COUNT, scan.limitBelow)}};
}

int RunScan(Context &context, const Command &command, const Values & /*values*/) {
    const BackplaneScan scan = ScanBackplane();
    Report report(context, command);
    Json slots = Json::array();
    // Each slot goes to the report as labelled text without a key; the JSON of all slots is
    // gathered meanwhile and handed over once, under "slots".
    for (const SlotScan &slot : scan.slots) {
        report.Add("slot " + std::to_string(slot.slot), "", Describe(slot), nullptr);
        slots.push_back(SlotJson(slot));
    }
    report.Add("", "slots", "", std::move(slots));
    report.Add("encoder slot limit", "slot_limit", DescribeLimit(scan), LimitJson(scan));
    return report.Finish();
}

} // namespace

const Command &ScanCommand() {
    // Static, because the caller gets a reference that must outlive this call.
    static constexpr Command SCAN{
        "scan",
        "",
        {},
        "every slot's module and firmware, and what is known of the slot limit",
        "kov_Varnel_GetFirmwareVersion kov_Ostrin_GetIndex kov_Ostrin_GetFirmwareVersion",
        Kind::READS,
        &RunScan,
        "Writes no register and changes neither driver's table (Init is not called:\n"
        "it stops every channel). Per slot: kov_Varnel_GetFirmwareVersion; where it\n"
        "finds no PWM module, kov_Ostrin_GetIndex on axis 0; for an encoder module\n"
        "kov_Ostrin_GetFirmwareVersion. Only slots holding an encoder module tell\n"
        "anything of the encoder's slot limit."};
    return SCAN;
}

} // namespace kovctl
