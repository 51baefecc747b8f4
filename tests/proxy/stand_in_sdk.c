/*
 * A stand-in for the platform SDK with more exports than the drivers use:
 * one by name and one by ordinal alone besides the port entries, with
 * answers that no proxy could make up (wider than a register, a floating-
 * point result), so a caller tells whether each call reached it unchanged.
 */
#include <stdint.h>

#if defined(_WIN32)
#define STAND_IN_CALL __cdecl
#else
#define STAND_IN_CALL
#endif

int32_t STAND_IN_CALL _kov_inp(uint32_t address) {
    return (int32_t)(address * 3u + 0x100u);
}

int32_t STAND_IN_CALL _kov_outp(uint32_t address, uint32_t value) {
    return (int32_t)(address ^ value);
}

int32_t STAND_IN_CALL _kov_slot_limit(void) {
    return 5;
}

int32_t STAND_IN_CALL stand_in_sum(int32_t a, int32_t b, int32_t c, int32_t d) {
    return a + 2 * b + 3 * c + 4 * d;
}

double STAND_IN_CALL stand_in_scaled(double x, int32_t times) {
    return x * 2.5 * times;
}

#if defined(STAND_IN_DATA)
/* A data export: a proxy cannot stand for it. */
int32_t stand_in_variable = 3;
#endif
