#include "pwm_module.h"

namespace ulvex::sim {

namespace {
constexpr uint8_t MODULE_ID = 0x64;
constexpr uint32_t REG_ID = 0;
constexpr uint32_t REG_INPUTS = 1;
constexpr uint32_t REG_SELECT_READBACK = 5;
constexpr uint32_t REG_FIRMWARE = 6;
constexpr uint32_t REG_SELECT = 7;
constexpr uint8_t UNREAD = 0xFF;
} // namespace

uint8_t PwmModule::Read(uint32_t reg) {
    switch (reg) {
    case REG_ID:
        return MODULE_ID;
    case REG_INPUTS:
        return static_cast<uint8_t>(~inputLines_);
    case REG_SELECT_READBACK:
        if (selectFailures_ != 0) {
            if (selectFailures_ > 0) {
                --selectFailures_;
            }
            return 0;
        }
        return selection_;
    case REG_FIRMWARE:
        return firmwareVersion_;
    default:
        return UNREAD;
    }
}

void PwmModule::Write(uint32_t reg, uint32_t value) {
    if (reg == REG_SELECT) {
        selection_ = Low8(value);
    }
}

} // namespace ulvex::sim
