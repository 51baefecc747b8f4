/*
 * Calls every export of the stand-in SDK once, the extra ones too (on
 * Windows the last by its ordinal alone), and prints what each answered.
 */
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#define STAND_IN_IMPORT __declspec(dllimport)
#define STAND_IN_CALL __cdecl
#else
#define STAND_IN_IMPORT
#define STAND_IN_CALL
#endif

STAND_IN_IMPORT int32_t STAND_IN_CALL _kov_inp(uint32_t address);
STAND_IN_IMPORT int32_t STAND_IN_CALL _kov_outp(uint32_t address, uint32_t value);
STAND_IN_IMPORT int32_t STAND_IN_CALL _kov_slot_limit(void);
STAND_IN_IMPORT int32_t STAND_IN_CALL stand_in_sum(int32_t a, int32_t b, int32_t c, int32_t d);
STAND_IN_IMPORT double STAND_IN_CALL stand_in_scaled(double x, int32_t times);

int main(void) {
    printf("inp 0x2005: 0x%08X\n", (unsigned)_kov_inp(0x2005));
    printf("outp 0x2006 0x1234: 0x%08X\n", (unsigned)_kov_outp(0x2006, 0x1234));
    printf("slot limit: %d\n", (int)_kov_slot_limit());
    printf("sum 1 2 3 4: %d\n", (int)stand_in_sum(1, 2, 3, 4));
    printf("scaled 1.5 3: %.3f\n", stand_in_scaled(1.5, 3));
    return 0;
}
