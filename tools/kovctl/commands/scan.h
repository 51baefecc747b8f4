// What the drivers' exports tell of every slot, read without writing a
// register or changing either driver's table: kovctl scan prints it, and
// anything else that shows the whole backplane uses the same routine.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kovctl {

enum class SlotModule : uint8_t {
    NONE,                // neither driver recognises the slot (empty, or another module)
    PWM,                 // kov_Varnel's module
    ENCODER,             // kov_Ostrin's module
    ENCODER_ABOVE_LIMIT, // an encoder module the driver refuses: the slot is above the limit
};

struct SlotScan {
    int32_t slot = 0;
    SlotModule module = SlotModule::NONE;
    int32_t firmware = -1; // 0 to 255 for a recognised module, else -1
};

struct BackplaneScan {
    static constexpr int32_t SLOT_COUNT = 8;
    std::array<SlotScan, SLOT_COUNT> slots{};
    // What the encoder driver's answers bound the SDK's slot limit to:
    // limitAtLeast is the highest slot whose encoder was accepted (-1: none),
    // limitBelow the lowest slot whose encoder was refused (SLOT_COUNT: none).
    // Only slots with an encoder module tell anything of the limit.
    int32_t limitAtLeast = -1;
    int32_t limitBelow = SLOT_COUNT;
};

// Per slot, in slot order: kov_Varnel_GetFirmwareVersion (reads register 0,
// then register 6 of a PWM module); where that finds no PWM module,
// kov_Ostrin_GetIndex on axis 0 (register 0, the slot-limit query, then
// register 1 of an accepted encoder module); for an encoder module, accepted
// or not, kov_Ostrin_GetFirmwareVersion (register 16). Init is never called:
// it would stop every channel.
BackplaneScan ScanBackplane();

// "empty", "pwm", "enc", "enc-above-limit": the names in JSON.
std::string_view SlotModuleKey(SlotModule module);

} // namespace kovctl
