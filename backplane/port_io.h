// The only code that calls the platform SDK. Everything above it sees slots
// and register indices, never raw addresses or SDK entries.
#pragma once

#include <cstdint>

namespace kov {

// Reads register index of the module in slot (0 to 7); the register's 8 bits.
uint8_t ReadRegister(int32_t slot, uint32_t index);

// Writes value to register index of slot (0 to 7). The value goes to the SDK
// as it is: the register keeps its low 8 bits.
void WriteRegister(int32_t slot, uint32_t index, uint32_t value);

// The platform's slot limit (its own file: only the encoder library uses it).
int32_t QuerySlotLimit();

} // namespace kov
