/*
 * Answers register reads with the module's identification or its firmware version, which is 1
 * until SetFirmwareVersion stores another.
 */
#include "encoder_module.h"

namespace ulvex::sim {

namespace {
constexpr uint8_t MODULE_ID = 0x32;
constexpr uint32_t REG_ID = 0;
constexpr uint32_t REG_FIRMWARE = 16;
constexpr uint8_t UNREAD = 0xFF;
} // namespace

uint8_t EncoderModule::Read(uint32_t reg) {
    switch (reg) {
    case REG_ID:
        return MODULE_ID;
    case REG_FIRMWARE:
        return firmwareVersion_;
    default:
        return UNREAD;
    }
}

void EncoderModule::Write(uint32_t, uint32_t) {}

} // namespace ulvex::sim
