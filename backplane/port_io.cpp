/*
 * Turns a slot and register index into a backplane address and makes one SDK port access for each
 * call.
 */
#include "port_io.h"

#include "sdk_imports.h"
#include "slot_address.h"

namespace kov {

uint8_t ReadRegister(int32_t slot, uint32_t index) {
    const int32_t raw = _kov_inp(RegisterAddress(slot, index));
    return static_cast<uint8_t>(static_cast<uint32_t>(raw) & 0xFFu);
}

void WriteRegister(int32_t slot, uint32_t index, uint32_t value) {
    (void)_kov_outp(RegisterAddress(slot, index), value);
}

} // namespace kov
