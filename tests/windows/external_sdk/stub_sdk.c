/* The stub SDK (stub_sdk.h). */
#define STUB_SDK_BUILD
#include "stub_sdk.h"

enum { MAX_ANSWERS = 16, MAX_ACCESSES = 64, DEFAULT_SLOT_LIMIT = 7 };

static struct {
    uint32_t address;
    uint32_t value;
} answers[MAX_ANSWERS];
static size_t answer_count;
static stub_access accesses[MAX_ACCESSES];
static size_t access_count;
static int32_t slot_limit = DEFAULT_SLOT_LIMIT;

/* Keeps the oldest MAX_ACCESSES entries; later ones raise only the count. */
static void record(int kind, uint32_t address, uint32_t value) {
    if (access_count < MAX_ACCESSES) {
        accesses[access_count].kind = kind;
        accesses[access_count].address = address;
        accesses[access_count].value = value;
    }
    ++access_count; /* counted even past the table, so too many show */
}

/* The platform SDK's entries under its names; the .def exports them. */
int32_t __cdecl _kov_inp(uint32_t address) {
    uint32_t value = 0;
    size_t i;
    /* The search runs on after a match, so the latest answer for an address wins: 0x64 and then
       0x32 for the same address reads as 0x32. */
    for (i = 0; i < answer_count; ++i) {
        if (answers[i].address == address) {
            value = answers[i].value;
        }
    }
    record(STUB_READ, address, value);
    return (int32_t)value;
}

/* A write is only recorded; what later reads of the address give does not change. */
int32_t __cdecl _kov_outp(uint32_t address, uint32_t value) {
    record(STUB_WRITE, address, value);
    return 0;
}

/* Exported by ordinal 8 alone: the name is this stub's own. */
int32_t __cdecl stub_slot_limit(void) {
    record(STUB_SLOT_LIMIT, 0, (uint32_t)slot_limit);
    return slot_limit;
}

void __cdecl stub_sdk_answer(uint32_t address, uint32_t value) {
    /* Setting an address again takes a new entry, so repeats use up the table as well. Once it is
       full, further answers are ignored until a reset. */
    if (answer_count < MAX_ANSWERS) {
        answers[answer_count].address = address;
        answers[answer_count].value = value;
        ++answer_count;
    }
}

void __cdecl stub_sdk_set_slot_limit(int32_t limit) {
    slot_limit = limit;
}

size_t __cdecl stub_sdk_take(stub_access *out, size_t max) {
    const size_t count = access_count;
    size_t i;
    /* count can exceed both the table and max. With 70 accesses and a max of 32, 32 are copied and
       70 is returned. */
    for (i = 0; i < count && i < max && i < MAX_ACCESSES; ++i) {
        out[i] = accesses[i];
    }
    access_count = 0;
    return count;
}

void __cdecl stub_sdk_reset(void) {
    answer_count = 0;
    access_count = 0;
    slot_limit = DEFAULT_SLOT_LIMIT;
}
