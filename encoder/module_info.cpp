// Module initialisation, firmware version and the library's own identity.
#include <cstring>

#include "encoder_registers.h"
#include "encoder_status.h"
#include "kov_Ostrin.h"
#include "module_check.h"
#include "port_io.h"
#include "slot_address.h"
#include "slot_lock.h"

namespace {

constexpr int16_t LIB_VERSION = 0x1006;
constexpr char LIB_DATE[] = "Sep 16 2009";
static_assert(sizeof(LIB_DATE) == KOV_OSTRIN_LIB_DATE_SIZE);

} // namespace

extern "C" {

int32_t KOV_CALL kov_Ostrin_Init(int32_t slot) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckEncoderModule(slot, 0);
    if (status != kov::STATUS_OK) {
        return status;
    }
    // The clear is made from a second read, not from the byte just tested.
    if (kov::ReadRegister(slot, kov::encoder::REG_INIT) != 0) {
        const uint8_t current = kov::ReadRegister(slot, kov::encoder::REG_INIT);
        kov::WriteRegister(slot, kov::encoder::REG_INIT, current & kov::encoder::INIT_KEEP_BITS);
    }
    return kov::STATUS_OK;
}

int16_t KOV_CALL kov_Ostrin_GetFirmwareVersion(int32_t slot) {
    const kov::SlotGuard guard(slot);
    // No module check: the version byte is read whatever sits in the slot.
    // Only the slot range is tested, as it indexes the address table.
    if (slot < 0 || slot >= kov::SLOT_COUNT) {
        return kov::ToResult16(kov::ERR_SLOT);
    }
    return kov::ReadRegister(slot, kov::encoder::REG_FIRMWARE_VERSION);
}

int16_t KOV_CALL kov_Ostrin_GetLibVersion(void) {
    return LIB_VERSION;
}

void KOV_CALL kov_Ostrin_GetLibDate(char *date) {
    if (date != nullptr) {
        std::memcpy(date, LIB_DATE, sizeof(LIB_DATE));
    }
}

} // extern "C"
