// The three entries of the platform SDK that the drivers use: the one
// declaration of them, for the drivers that import them and for whatever
// provides them. On the controller they come from UlvexSDK; on a PC from the
// simulated backplane, which defines KOV_SDK_ENTRY to its own linkage before
// it includes this. Not installed: the SDK brings its own declarations.
#pragma once

#include <stdint.h>

#include "kov_api.h"

#if !defined(KOV_SDK_ENTRY)
#if defined(_WIN32)
#define KOV_SDK_ENTRY __declspec(dllimport)
#else
#define KOV_SDK_ENTRY
#endif
#endif

KOV_EXTERN_C_BEGIN

// Reads one register; its value is in the low 8 bits.
KOV_SDK_ENTRY int32_t KOV_CALL _kov_inp(uint32_t address);
// Writes one register; only the low 8 bits of value reach it.
KOV_SDK_ENTRY int32_t KOV_CALL _kov_outp(uint32_t address, uint32_t value);
// The platform's highest usable slot. Windows binds it by ordinal 8.
KOV_SDK_ENTRY int32_t KOV_CALL _kov_slot_limit(void);

KOV_EXTERN_C_END
