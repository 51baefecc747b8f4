/*
 * An application's own stand-in for the platform SDK, built as its
 * UlvexSDK.dll: reads answer from a small table (0 where none is set), the
 * slot-limit query answers 7 until told otherwise, and every port access is
 * recorded, so the application sees exactly what the drivers did.
 */
#ifndef STUB_SDK_H
#define STUB_SDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef STUB_SDK_BUILD
#define STUB_SDK_API
#else
#define STUB_SDK_API __declspec(dllimport)
#endif

enum stub_access_kind { STUB_READ, STUB_WRITE, STUB_SLOT_LIMIT };

typedef struct stub_access {
    int kind;         /* enum stub_access_kind */
    uint32_t address; /* 0 for the slot-limit query */
    uint32_t value;   /* read: what was answered; write: what was passed; query: its result */
} stub_access;

/* From now on, reads of address answer value. */
STUB_SDK_API void __cdecl stub_sdk_answer(uint32_t address, uint32_t value);

STUB_SDK_API void __cdecl stub_sdk_set_slot_limit(int32_t limit);

/* Copies the accesses recorded since the last call, oldest first, up to max
 * of them, to out and forgets them. Returns how many were recorded. */
STUB_SDK_API size_t __cdecl stub_sdk_take(stub_access *out, size_t max);

/* Forgets every answer and access; the slot limit is 7 again. */
STUB_SDK_API void __cdecl stub_sdk_reset(void);

#endif
