/*
 * Answers the driver's register reads and writes for a simulated PWM module. Read and Write decode
 * the register number separately, since 5 and 6 mean one thing when read and another when written.
 * Writes to the channel registers go to the channel chosen by the last write to register 7, so a
 * selection has to come first.
 */
#include "pwm_module.h"

#include <bit>

namespace ulvex::sim {

namespace {
constexpr uint8_t MODULE_ID = 0x64;
constexpr uint32_t REG_ID = 0;
constexpr uint32_t REG_INPUTS = 1;
constexpr uint32_t REG_SYNC_GROUP = 2;
constexpr uint32_t REG_TRIGGER_MODE1 = 3;
constexpr uint32_t REG_TRIGGER_MODE2 = 4;
// Read: the selection. Write: stop the sync group.
constexpr uint32_t REG_SELECT_READBACK = 5;
constexpr uint32_t REG_SYNC_STOP = 5;
// Read: firmware version. Write: start the sync group.
constexpr uint32_t REG_FIRMWARE = 6;
constexpr uint32_t REG_SYNC_START = 6;
constexpr uint32_t REG_SELECT = 7;
constexpr uint32_t REG_FIRST_CHANNEL = 8;
constexpr uint8_t UNREAD = 0xFF;
} // namespace

uint8_t PwmModule::Read(uint32_t reg) {
    switch (reg) {
    case REG_ID:
        return MODULE_ID;
    case REG_INPUTS:
        return static_cast<uint8_t>(~inputLines_);
    case REG_SYNC_GROUP:
        return registers_.syncMask;
    case REG_TRIGGER_MODE1:
        return registers_.trigger1Mask;
    case REG_TRIGGER_MODE2:
        return registers_.trigger2Mask;
    case REG_SELECT_READBACK:
        // A positive count runs down by one per read-back, and a negative one stays. The stored
        // selection is untouched, so channel writes still reach their channel while the read-back
        // reports 0.
        if (selectFailures_ != 0) {
            if (selectFailures_ > 0) {
                --selectFailures_;
            }
            return 0;
        }
        return registers_.selection;
    case REG_FIRMWARE:
        return firmwareVersion_;
    default:
        return UNREAD;
    }
}

void PwmModule::Write(uint32_t reg, uint32_t value) {
    const uint8_t byte = Low8(value);
    switch (reg) {
    case REG_SYNC_GROUP:
        registers_.syncMask = byte;
        return;
    case REG_TRIGGER_MODE1:
        registers_.trigger1Mask = byte;
        return;
    case REG_TRIGGER_MODE2:
        registers_.trigger2Mask = byte;
        return;
    case REG_SYNC_STOP:
        ++registers_.syncStops;
        return;
    case REG_SYNC_START:
        ++registers_.syncStarts;
        return;
    case REG_SELECT:
        registers_.selection = byte;
        return;
    default:
        break;
    }
    // Below register 8 this wraps (0 gives 4294967288), so offset is used only once the range
    // check has passed.
    const uint32_t offset = reg - REG_FIRST_CHANNEL;
    if (reg < REG_FIRST_CHANNEL || offset >= PWM_CHANNEL_REGISTER_COUNT) {
        return;
    }
    if (const auto channel = SelectedChannel()) {
        channels_[*channel].Latch(static_cast<PwmChannelRegister>(offset), byte);
    }
}

std::optional<std::size_t> PwmModule::SelectedChannel() const {
    // Selection 0x20 gives channel 5; 0x00 and 0x03 give none.
    if (!std::has_single_bit(registers_.selection)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::countr_zero(registers_.selection));
}

} // namespace ulvex::sim
