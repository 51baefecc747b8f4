/*
 * An application of its own, built apart from the project from the installed
 * headers and .def files: it ships its own UlvexSDK.dll (stub_sdk.c) next to
 * the driver DLLs and checks every port access the drivers make through it.
 */
#include <stdio.h>

#include "kov_Varnel.h"
#include "stub_sdk.h"
#ifdef WITH_kov_Ostrin
#include "kov_Ostrin.h"
#endif

/* R, W and L expand to initializers in the field order of stub_access: kind, address, value. A
   change to that order has to be made here too. */
#define R(address, value)                                                                          \
    { STUB_READ, address, value }
#define W(address, value)                                                                          \
    { STUB_WRITE, address, value }
#define L(result)                                                                                  \
    { STUB_SLOT_LIMIT, 0, (uint32_t)(result) }
/* The kind -1 matches no stub_access_kind, so check can find the end of a list without being given
   its length. */
#define END                                                                                        \
    { -1, 0, 0 }

/* An expected list may hold at most this many accesses, since check compares entries only as far
   as seen reaches. */
enum { MAX_SEEN = 32 };

static int passed;
static int failed;

static void print_access(const stub_access *a) {
    switch (a->kind) {
    case STUB_READ:
        printf("    read 0x%04lX -> 0x%lX\n", (unsigned long)a->address, (unsigned long)a->value);
        break;
    case STUB_WRITE:
        printf("    write 0x%04lX <- 0x%lX\n", (unsigned long)a->address, (unsigned long)a->value);
        break;
    default:
        /* The stub stores the limit as unsigned; the cast back shows a negative limit as negative. */
        printf("    slot-limit query -> %ld\n", (long)(int32_t)a->value);
    }
}

/* Compares what call returned, and the accesses it made, with expected
 * (a list closed by END). */
static void check(const char *call, long result, long expected_result,
                  const stub_access *expected) {
    stub_access seen[MAX_SEEN];
    /* Taking also empties the stub's record, so each check sees only the accesses made since the
       one before it. */
    const size_t count = stub_sdk_take(seen, MAX_SEEN);
    size_t expected_count = 0;
    size_t i;
    int ok = result == expected_result;
    while (expected[expected_count].kind != -1) {
        ++expected_count;
    }
    /* The counts must agree before any entry is compared, so a missing or extra access fails even
       when the shared part matches. */
    ok = ok && count == expected_count;
    for (i = 0; ok && i < count; ++i) {
        ok = seen[i].kind == expected[i].kind && seen[i].address == expected[i].address &&
             seen[i].value == expected[i].value;
    }
    printf("%s %s = %ld\n", ok ? "ok  " : "FAIL", call, result);
    if (!ok) {
        printf("  expected %ld after:\n", expected_result);
        for (i = 0; i < expected_count; ++i) {
            print_access(&expected[i]);
        }
        printf("  accesses seen (%lu):\n", (unsigned long)count);
    }
    /* count is the number recorded, which can be more than was copied into seen, hence the second
       bound. */
    for (i = 0; !ok && i < count && i < MAX_SEEN; ++i) {
        print_access(&seen[i]);
    }
    ok ? ++passed : ++failed;
}

/* The call is an argument, so it has run and left its accesses in the stub before check takes
   them. The variable arguments let the commas inside the list through. */
#define CHECK(call, expected_result, ...)                                                          \
    check(#call, (long)(call), expected_result, (const stub_access[]){__VA_ARGS__})

static void drive_varnel(void) {
    int32_t inputs = -1;
    int32_t lines[8];

    stub_sdk_reset();
    /* This answer stays set for the later calls on slot 2, which read 0x3000 again before their
       own register. */
    stub_sdk_answer(0x3000, 0x64);
    CHECK(kov_Varnel_Init(2), 0, R(0x3000, 0x64), W(0x3000, 0), END);

    /* Only the low byte counts: 0x1FF is read and 255 is returned. */
    stub_sdk_answer(0x3006, 0x1FF);
    CHECK(kov_Varnel_GetFirmwareVersion(2), 255, R(0x3000, 0x64), R(0x3006, 0x1FF), END);

    /* The input bits are inverted: 0xFE has only bit 0 clear, so inputs becomes 1. */
    stub_sdk_answer(0x3001, 0xFE);
    CHECK(kov_Varnel_GetDI(2, &inputs, lines), 0, R(0x3000, 0x64), R(0x3001, 0xFE), END);
    CHECK(inputs, 1, END);

    /* Nothing answers at 0x3800, so the read gives 0 and the slot is refused without a write. Slot
       8 is refused before any port access. */
    CHECK(kov_Varnel_Init(3), -1, R(0x3800, 0), END);
    CHECK(kov_Varnel_Init(8), -2, END);
    CHECK(kov_Varnel_GetLibVersion(), 0x1005, END);
}

#ifdef WITH_kov_Ostrin
/* The reset matters when drive_varnel has run before, as its answers would otherwise remain. The
   stub's writes change no answer, so both reads of 0x380F give 0x81, and the write clears bit 0 to
   leave 0x80. */
static void drive_ostrin(void) {
    stub_sdk_reset();
    stub_sdk_answer(0x3800, 0x32);
    stub_sdk_answer(0x380F, 0x81);
    CHECK(kov_Ostrin_Init(3), 0, R(0x3800, 0x32), L(7), R(0x380F, 0x81), R(0x380F, 0x81),
          W(0x380F, 0x80), END);

    /* With the limit at 2, slot 3 is refused right after the query, so 0x380F is not touched. */
    stub_sdk_set_slot_limit(2);
    CHECK(kov_Ostrin_Init(3), -2, R(0x3800, 0x32), L(2), END);

    stub_sdk_answer(0x3810, 0x21);
    CHECK(kov_Ostrin_GetFirmwareVersion(3), 0x21, R(0x3810, 0x21), END);
}
#endif

int main(void) {
    drive_varnel();
#ifdef WITH_kov_Ostrin
    drive_ostrin();
#endif
    printf("%d passed, %d failed\n", passed, failed);
    /* A run in which no check passed counts as a failure too. */
    return failed == 0 && passed > 0 ? 0 : 1;
}
