// Module initialisation, firmware version and the library's own identity.
#include <cstring>

#include "kov_Varnel.h"
#include "module_check.h"
#include "port_io.h"
#include "pwm_registers.h"
#include "slot_lock.h"
#include "status.h"

namespace {

constexpr int16_t LIB_VERSION = 0x1005;
constexpr char LIB_DATE[] = "Jul 30 2009";
// Eleven characters and the NUL make 12. GetLibDate copies sizeof(LIB_DATE) bytes into a buffer
// callers size by the header's constant, so the two must match.
static_assert(sizeof(LIB_DATE) == KOV_VARNEL_LIB_DATE_SIZE);

} // namespace

extern "C" {

int16_t KOV_CALL kov_Varnel_Init(int32_t slot) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmSlot(slot);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    // The channel record is untouched, so later commits still send settings recorded before this
    // call.
    kov::WriteRegister(slot, kov::pwm::REG_INIT, 0);
    return kov::STATUS_OK;
}

int16_t KOV_CALL kov_Varnel_GetFirmwareVersion(int32_t slot) {
    const kov::SlotGuard guard(slot);
    const int32_t status = kov::CheckPwmSlot(slot);
    if (status != kov::STATUS_OK) {
        return kov::ToResult16(status);
    }
    // The register byte widens to 0 to 255, so a version never collides with the negative statuses
    // returned above.
    return kov::ReadRegister(slot, kov::pwm::REG_FIRMWARE_VERSION);
}

int16_t KOV_CALL kov_Varnel_GetLibVersion(void) {
    return LIB_VERSION;
}

int16_t KOV_CALL kov_Varnel_GetLibDate(char *date) {
    if (date != nullptr) {
        std::memcpy(date, LIB_DATE, sizeof(LIB_DATE));
    }
    return kov::STATUS_OK;
}

} // extern "C"
