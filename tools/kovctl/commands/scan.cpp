/*
 * Finds out what each slot holds by asking the PWM driver first and the encoder driver only where
 * that one finds no module. The encoder driver's answers also bound the slot limit from both
 * sides, and SlotModuleKey gives a module kind its text key.
 */
#include "commands/scan.h"

#include "kov_Ostrin.h"
#include "kov_Varnel.h"

namespace kovctl {

BackplaneScan ScanBackplane() {
    BackplaneScan scan;
    for (int32_t slot = 0; slot < BackplaneScan::SLOT_COUNT; ++slot) {
        SlotScan &entry = scan.slots.at(static_cast<size_t>(slot));
        entry.slot = slot;
        const int16_t pwmFirmware = kov_Varnel_GetFirmwareVersion(slot);
        if (pwmFirmware >= 0) {
            entry.module = SlotModule::PWM;
            entry.firmware = pwmFirmware;
            continue;
        }
        // GetIndex runs the encoder's full check and reads one register; unlike
        // GetMode it leaves the driver's axis cache alone.
        int32_t index = 0;
        const int32_t status = kov_Ostrin_GetIndex(slot, 0, &index);
        if (status == KOV_OSTRIN_OK) {
            entry.module = SlotModule::ENCODER;
            scan.limitAtLeast = slot;
        } else if (status == KOV_OSTRIN_ERR_SLOT) {
            entry.module = SlotModule::ENCODER_ABOVE_LIMIT;
            // Slots rise, so the first refusal is the lowest and is kept, while limitAtLeast is
            // overwritten and ends at the highest: encoders accepted in 2 and refused in 5 and 6
            // give 2 and 5.
            if (scan.limitBelow == BackplaneScan::SLOT_COUNT) {
                scan.limitBelow = slot;
            }
        } else {
            continue;
        }
        entry.firmware = static_cast<uint16_t>(kov_Ostrin_GetFirmwareVersion(slot));
    }
    return scan;
}

std::string_view SlotModuleKey(SlotModule module) {
    switch (module) {
    case SlotModule::PWM:
        return "pwm";
    case SlotModule::ENCODER:
        return "enc";
    case SlotModule::ENCODER_ABOVE_LIMIT:
        return "enc-above-limit";
    case SlotModule::NONE:
        break;
    }
    return "empty";
}

} // namespace kovctl
