// The states of an axis's first input, second input and index lines, bits 3
// to 5 of its control and status byte.
#include "axis_control.h"
#include "encoder_registers.h"
#include "kov_Ostrin.h"
#include "slot_lock.h"
#include "status.h"

namespace {

void StoreLine(int32_t *out, uint8_t byte, unsigned shift) {
    if (out != nullptr) {
        *out = kov::encoder::BitOf(byte, shift);
    }
}

// Both exports' body. Not one export calling the other: an exported
// function can be interposed, so the compiler would not inline the call.
int32_t ReadLines(int32_t slot, int32_t axis, int32_t *first, int32_t *second, int32_t *index) {
    using namespace kov::encoder;
    uint8_t byte = 0;
    const int32_t status = ReadAxisControl(slot, axis, byte);
    if (status != kov::STATUS_OK) {
        return status;
    }
    StoreLine(first, byte, STATUS_FIRST_LINE_SHIFT);
    StoreLine(second, byte, STATUS_SECOND_LINE_SHIFT);
    StoreLine(index, byte, STATUS_INDEX_LINE_SHIFT);
    return kov::STATUS_OK;
}

} // namespace

extern "C" {

int32_t KOV_CALL kov_Ostrin_GetLineStatus(int32_t slot, int32_t axis, int32_t *first,
                                          int32_t *second, int32_t *index) {
    const kov::SlotGuard guard(slot);
    return ReadLines(slot, axis, first, second, index);
}

int32_t KOV_CALL kov_Ostrin_GetIndex(int32_t slot, int32_t axis, int32_t *index) {
    const kov::SlotGuard guard(slot);
    return ReadLines(slot, axis, nullptr, nullptr, index);
}

} // extern "C"
