/* An SDK with the port entries and nothing else, as on the controller:
 * every slot is empty, the slot limit 7. */
#include <stdint.h>

int32_t _kov_inp(uint32_t address) {
    (void)address;
    return 0xFF;
}

int32_t _kov_outp(uint32_t address, uint32_t value) {
    (void)address;
    (void)value;
    return 0;
}

int32_t _kov_slot_limit(void) {
    return 7;
}
