#include "counter_read.h"

#include "encoder_registers.h"
#include "kov_Ostrin.h"
#include "module_check.h"
#include "port_io.h"
#include "slot_lock.h"
#include "status.h"

namespace kov::encoder {

int32_t ReadCounterBytes(int32_t slot, int32_t axis, uint8_t *buffer) {
    const int32_t status = CheckEncoderModule(slot, axis);
    if (status != STATUS_OK) {
        return status;
    }
    // The latch holds the count still while it is read one byte at a time.
    WriteRegister(slot, CounterLatchRegister(axis), COUNTER_LATCH);
    for (uint32_t byte = 0; byte < COUNTER_BYTES; ++byte) {
        const uint8_t value = ReadRegister(slot, CounterByteRegister(axis, byte));
        if (buffer != nullptr) {
            buffer[byte] = value;
        }
    }
    return STATUS_OK;
}

} // namespace kov::encoder

extern "C" int32_t KOV_CALL kov_Ostrin_Read32BitEncoder(int32_t slot, int32_t axis,
                                                        uint32_t *count) {
    const kov::SlotGuard guard(slot);
    // The bytes land at offsets 0 to 3 of the caller's integer: on the
    // little-endian controller that is the count, unsigned and unscaled.
    return kov::encoder::ReadCounterBytes(slot, axis, reinterpret_cast<uint8_t *>(count));
}
