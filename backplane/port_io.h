// The only code that calls the platform SDK. Everything above it sees slots
// and register indices, never raw addresses or SDK entries. Inline: each
// access is then one SDK call in its caller, with no call of its own around
// it (bench/exports measures the difference).
//
// What the drivers promise is the sequence of these calls, access for access
// and in order, not only the state the registers end in: programs on the
// controller were proven against it. Code above never merges, reorders or
// drops an access, even where the outcome would look the same.
#pragma once

#include <cstdint>

#include "sdk_imports.h"
#include "slot_address.h"

namespace kov {

// Reads register index of the module in slot (0 to 7); the register's 8 bits.
inline uint8_t ReadRegister(int32_t slot, RegisterIndex index) {
    const int32_t raw = _kov_inp(RegisterAddress(slot, index));
    return static_cast<uint8_t>(static_cast<uint32_t>(raw) & 0xFFu);
}

// Writes value to register index of slot (0 to 7). The value goes to the SDK
// as it is: the register keeps its low 8 bits.
inline void WriteRegister(int32_t slot, RegisterIndex index, uint32_t value) {
    (void)_kov_outp(RegisterAddress(slot, index), value);
}

// The platform's slot limit. Only the encoder library calls it, so only its
// binary imports the query.
inline int32_t QuerySlotLimit() {
    return _kov_slot_limit();
}

} // namespace kov
