/* An SDK of someone else's making: it answers a PWM module in slot 2 and
 * prints every access it is asked for. */
#include <stdint.h>
#include <stdio.h>

#define SLOT2 0x3000u

int32_t _kov_inp(uint32_t address) {
    int32_t value = 0xFF;
    if (address == SLOT2) {
        value = 0x64; /* identification */
    } else if (address == SLOT2 + 6) {
        value = 0x2A; /* firmware version */
    } else if (address == SLOT2 + 1) {
        value = 0xF0; /* inputs 0 to 3 on */
    }
    printf("R %#x %#x\n", (unsigned)address, (unsigned)value);
    return value;
}

int32_t _kov_outp(uint32_t address, uint32_t value) {
    printf("W %#x %#x\n", (unsigned)address, (unsigned)value);
    return 0;
}

int32_t _kov_slot_limit(void) {
    printf("L\n");
    return 7;
}
