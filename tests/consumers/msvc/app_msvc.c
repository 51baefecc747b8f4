/*
 * A program as MSVC builds it, without its C run-time: compiled by clang for
 * i686-pc-windows-msvc against the installed headers as they are, linked by
 * lld-link against the shipped .lib files, its own entry point. Every export
 * is called through call_checked(), which pushes the arguments, calls, and
 * compares the stack pointer after the call with the one at the call: the
 * exports are cdecl, so the callee must leave its arguments (and, for a
 * structure returned through a hidden pointer, that pointer too) to the
 * caller. Results come back as MSVC expects them: 16- and 32-bit values in
 * EAX, 64-bit values and 8-byte structures in EDX:EAX, larger structures in
 * the caller's memory with their address in EAX.
 */
#include <stdint.h>

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "ulvex_sim.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);

/* Returns 1 when the stack pointer after the call is the one at the call;
 * stores EAX and EDX in result[0] and result[1]. */
int call_checked(const void *function, const uint32_t *args, uint32_t count, uint32_t *result);
__asm__(".text\n"
        ".globl _call_checked\n"
        "_call_checked:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    pushl %ebx\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    movl %esp, %edi\n"     /* to restore whatever the callee did */
        "    movl 12(%ebp), %esi\n" /* args */
        "    movl 16(%ebp), %ecx\n" /* count */
        "1:  testl %ecx, %ecx\n"
        "    jz 2f\n"
        "    decl %ecx\n"
        "    pushl (%esi,%ecx,4)\n"
        "    jmp 1b\n"
        "2:  movl %esp, %ebx\n" /* the stack pointer at the call */
        "    call *8(%ebp)\n"
        "    xorl %ecx, %ecx\n"
        "    cmpl %esp, %ebx\n"
        "    sete %cl\n"
        "    movl 20(%ebp), %esi\n"
        "    movl %eax, (%esi)\n"
        "    movl %edx, 4(%esi)\n"
        "    movl %edi, %esp\n"
        "    movl %ecx, %eax\n"
        "    popl %edi\n"
        "    popl %esi\n"
        "    popl %ebx\n"
        "    popl %ebp\n"
        "    ret\n");

static int failures;

static void put(const char *text) {
    unsigned long size = 0;
    unsigned long written;
    while (text[size] != 0) {
        ++size;
    }
    WriteFile(GetStdHandle((unsigned long)-11), text, size, &written, 0);
}

/* Decimal within 32 bits, else hexadecimal: no 64-bit division without the
 * run-time. */
static void put_number(int64_t value) {
    char digits[24];
    char *p = digits + sizeof digits - 1;
    *p = 0;
    if (value >= INT32_MIN && value <= INT32_MAX) {
        uint32_t magnitude = value < 0 ? 0U - (uint32_t)value : (uint32_t)value;
        do {
            *--p = (char)('0' + magnitude % 10U);
            magnitude /= 10U;
        } while (magnitude != 0U);
        if (value < 0) {
            *--p = '-';
        }
    } else {
        uint64_t bits = (uint64_t)value;
        int i;
        for (i = 0; i < 16; ++i, bits >>= 4) {
            *--p = "0123456789ABCDEF"[bits & 15U];
        }
        *--p = 'x';
        *--p = '0';
    }
    put(p);
}

static void check(const char *what, int64_t got, int64_t want) {
    put(got == want ? "ok " : "FAIL ");
    put(what);
    put(": ");
    put_number(got);
    put(" (expected ");
    put_number(want);
    put(")\n");
    failures += got != want;
}

static int equal_text(const char *a, const char *b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

enum result_kind { VOID_RESULT, INT16, INT32, INT64 }; /* void functions leave EAX to chance */

typedef struct call_case {
    const char *what;
    const void *function;
    uint32_t arg_count;
    uint32_t args[5];
    enum result_kind kind;
    int64_t want;
} call_case;

static uint32_t float_bits(float value) {
    union {
        float f;
        uint32_t u;
    } bits;
    bits.f = value;
    return bits.u;
}

static uint32_t address(const void *p) {
    return (uint32_t)(uintptr_t)p;
}

/* One checked call; the result as the case's kind, or the balance failure. */
static int64_t call(const call_case *c) {
    uint32_t result[2];
    put("   call ");
    put(c->what);
    put("\n");
    if (!call_checked(c->function, c->args, c->arg_count, result)) {
        check("stack balanced after the call", 0, 1);
    }
    switch (c->kind) {
    case INT16:
        return (int16_t)result[0];
    case INT64:
        return (int64_t)(((uint64_t)result[1] << 32) | result[0]);
    default:
        return (int32_t)result[0];
    }
}

void __cdecl start(void) {
    ulvex_sim_pwm_channel channel;
    uint32_t count = 0;
    kov_timing_plan plan;
    kov_position_tracker tracker;
    const call_case cases[] = {
        {.what = "kov_Varnel_GetLibVersion",
         .function = (const void *)kov_Varnel_GetLibVersion,
         .kind = INT16,
         .want = 0x1005},
        {.what = "kov_Ostrin_GetLibVersion",
         .function = (const void *)kov_Ostrin_GetLibVersion,
         .kind = INT16,
         .want = 0x1006},
        {.what = "kov_Varnel_Init slot 2",
         .function = (const void *)kov_Varnel_Init,
         .arg_count = 1,
         .args = {2},
         .kind = INT16,
         .want = KOV_VARNEL_OK},
        {.what = "kov_Varnel_Init slot 8",
         .function = (const void *)kov_Varnel_Init,
         .arg_count = 1,
         .args = {8},
         .kind = INT16,
         .want = KOV_VARNEL_ERR_SLOT},
        {.what = "kov_Varnel_SetPWMDuty 1000 Hz 25 %",
         .function = (const void *)kov_Varnel_SetPWMDuty,
         .arg_count = 4,
         .args = {2, 0, 1000, 25},
         .kind = INT16,
         .want = KOV_VARNEL_OK},
        {.what = "kov_Varnel_SetPWMDutyFloat 500 Hz 50 %",
         .function = (const void *)kov_Varnel_SetPWMDutyFloat,
         .arg_count = 4,
         .args = {2, 1, float_bits(500.0f), float_bits(50.0f)},
         .kind = INT16,
         .want = KOV_VARNEL_OK},
        {.what = "kov_Varnel_SetPWMDuty channel 9",
         .function = (const void *)kov_Varnel_SetPWMDuty,
         .arg_count = 4,
         .args = {2, 9, 1000, 50},
         .kind = INT16,
         .want = KOV_VARNEL_ERR_CHANNEL},
        {.what = "ulvex_sim_pwm_get_channel 1",
         .function = (const void *)ulvex_sim_pwm_get_channel,
         .arg_count = 3,
         .args = {2, 1, address(&channel)},
         .kind = INT32,
         .want = 0},
        {.what = "kov_Ostrin_SetMode A/B",
         .function = (const void *)kov_Ostrin_SetMode,
         .arg_count = 3,
         .args = {4, 0, KOV_OSTRIN_MODE_AB_PHASE},
         .kind = INT32,
         .want = KOV_OSTRIN_OK},
        {.what = "kov_Ostrin_SetMode mode 4",
         .function = (const void *)kov_Ostrin_SetMode,
         .arg_count = 3,
         .args = {4, 1, 4},
         .kind = INT32,
         .want = KOV_OSTRIN_ERR_VALUE},
        {.what = "ulvex_sim_encoder_move",
         .function = (const void *)ulvex_sim_encoder_move,
         .arg_count = 4,
         .args = {4, 0, 1000, 100000},
         .kind = INT32,
         .want = 0},
        /* a 64-bit argument: low word first */
        {.what = "ulvex_sim_advance 20000 us",
         .function = (const void *)ulvex_sim_advance,
         .arg_count = 2,
         .args = {20000, 0},
         .kind = VOID_RESULT},
        {.what = "ulvex_sim_now",
         .function = (const void *)ulvex_sim_now,
         .kind = INT64,
         .want = 20000},
        {.what = "kov_Ostrin_Read32BitEncoder",
         .function = (const void *)kov_Ostrin_Read32BitEncoder,
         .arg_count = 3,
         .args = {4, 0, address(&count)},
         .kind = INT32,
         .want = KOV_OSTRIN_OK},
        {.what = "kov_tracker_start 0xFFFFFFF0",
         .function = (const void *)kov_tracker_start,
         .arg_count = 2,
         .args = {address(&tracker), 0xFFFFFFF0U},
         .kind = VOID_RESULT},
        {.what = "kov_tracker_update 0x10",
         .function = (const void *)kov_tracker_update,
         .arg_count = 2,
         .args = {address(&tracker), 0x10U},
         .kind = INT64,
         .want = 16},
    };
    uint32_t result[2];
    uint32_t plan_args[3];
    uint32_t text_args[2] = {KOV_LIBRARY_OSTRIN, (uint32_t)KOV_OSTRIN_ERR_VALUE};
    unsigned i;

    /* The check itself: a stdcall callee pops its argument, and is caught. */
    text_args[0] = (uint32_t)-11;
    check("call_checked sees GetStdHandle (stdcall) pop its argument",
          call_checked((const void *)GetStdHandle, text_args, 1, result), 0);
    text_args[0] = KOV_LIBRARY_OSTRIN;

    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const int64_t got = call(&cases[i]);
        if (cases[i].kind != VOID_RESULT) {
            check(cases[i].what, got, cases[i].want);
        }
    }
    check("channel 1 high count", channel.high_count, 1000);
    check("channel 1 low count", channel.low_count, 1000);
    check("axis 0 count", count, 1000);

    /* A structure above 8 bytes: returned through the hidden first argument. */
    plan_args[0] = address(&plan);
    plan_args[1] = 1000;
    plan_args[2] = 25;
    check("kov_plan_duty stack balanced",
          call_checked((const void *)kov_plan_duty, plan_args, 3, result), 1);
    check("kov_plan_duty returns the structure's address in EAX", result[0] == address(&plan), 1);
    check("kov_plan_duty high count", plan.high_count, 250);
    check("kov_plan_duty low count", plan.low_count, 750);

    /* Two pointers, 8 bytes: returned in EDX:EAX. */
    check("kov_status_text_of stack balanced",
          call_checked((const void *)kov_status_text_of, text_args, 2, result), 1);
    check("kov_status_text_of name in EAX is ERR_VALUE",
          equal_text((const char *)(uintptr_t)result[0], "ERR_VALUE"), 1);
    check("kov_status_text_of meaning in EDX",
          equal_text((const char *)(uintptr_t)result[1], "mode or XOR value out of range"), 1);

    put(failures == 0 ? "all checks passed\n" : "FAILED\n");
    ExitProcess(failures == 0 ? 0 : 1);
}
