/* The encoder counter module part of the example program. */
#include <inttypes.h>
#include <stdio.h>

#include "kov_Ostrin.h"
#include "kov_demo.h"
#include "ulvex_sim.h"

enum { ENCODER_SLOT = 4, DEMO_AXIS = 1 };

static const char mode_names[4][KOV_OSTRIN_MODE_NAME_SIZE] = KOV_OSTRIN_MODE_NAMES;

static int call_failed(const char *what, int32_t status) {
    if (status < 0) {
        printf("%s failed: status %" PRId32 "\n", what, status);
        return 1;
    }
    return 0;
}

/* The simulated backplane: an encoder module in slot 4. */
void place_encoder_module(void) {
    ulvex_sim_place_module(ENCODER_SLOT, ULVEX_SIM_ENCODER);
    ulvex_sim_set_firmware_version(ENCODER_SLOT, 0x21);
}

int run_encoder_demo(void) {
    char date[KOV_OSTRIN_LIB_DATE_SIZE];
    int32_t mode = 0;
    uint32_t count = 0;
    int32_t first = 0;
    int32_t second = 0;
    int32_t index = 0;

    kov_Ostrin_GetLibDate(date);
    printf("kov_Ostrin library version 0x%04X, built %s\n", (unsigned)kov_Ostrin_GetLibVersion(),
           date);

    if (call_failed("kov_Ostrin_Init", kov_Ostrin_Init(ENCODER_SLOT))) {
        return 1;
    }
    printf("slot %d: encoder module, firmware version %d\n", ENCODER_SLOT,
           kov_Ostrin_GetFirmwareVersion(ENCODER_SLOT));

    /* Counting A/B phase signals; setting the mode also clears the counter. */
    if (call_failed("kov_Ostrin_SetMode",
                    kov_Ostrin_SetMode(ENCODER_SLOT, DEMO_AXIS, KOV_OSTRIN_MODE_AB_PHASE))) {
        return 1;
    }

    /* The axis turns 1000 steps forward, then 250 back, at 10000 steps per
     * second: the simulated module counts the A/B signals as virtual time
     * passes (one step, one count), and then sees its index line high. */
    ulvex_sim_encoder_move(ENCODER_SLOT, DEMO_AXIS, 1000, 10000);
    ulvex_sim_advance(100000);
    ulvex_sim_encoder_move(ENCODER_SLOT, DEMO_AXIS, -250, 10000);
    ulvex_sim_advance(25000);
    ulvex_sim_encoder_set_index(ENCODER_SLOT, DEMO_AXIS, 1);

    if (call_failed("kov_Ostrin_GetMode", kov_Ostrin_GetMode(ENCODER_SLOT, DEMO_AXIS, &mode)) ||
        call_failed("kov_Ostrin_Read32BitEncoder",
                    kov_Ostrin_Read32BitEncoder(ENCODER_SLOT, DEMO_AXIS, &count)) ||
        call_failed("kov_Ostrin_GetLineStatus",
                    kov_Ostrin_GetLineStatus(ENCODER_SLOT, DEMO_AXIS, &first, &second, &index))) {
        return 1;
    }
    printf("slot %d axis %d: mode %s, count %" PRIu32 ", first line %d, second line %d, "
           "index line %d\n",
           ENCODER_SLOT, DEMO_AXIS, mode_names[mode & 3], count, (int)first, (int)second,
           (int)index);
    return 0;
}
