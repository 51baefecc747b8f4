/* The PWM output module part of the example program. */
#include <stdio.h>

#include "kov_Varnel.h"
#include "kov_demo.h"
#include "ulvex_sim.h"

enum { PWM_SLOT = 2 };

static int failed(const char *what, int16_t status) {
    if (status < 0) {
        printf("%s failed: status %d\n", what, status);
        return 1;
    }
    return 0;
}

int run_pwm_demo(void) {
    char date[KOV_VARNEL_LIB_DATE_SIZE];
    int32_t value = 0;
    int32_t inputs[8];
    int16_t firmware;
    int i;

    /* The simulated backplane: a PWM module in slot 2, inputs 0 and 3 on. */
    ulvex_sim_place_module(PWM_SLOT, ULVEX_SIM_PWM);
    ulvex_sim_set_firmware_version(PWM_SLOT, 0x12);
    ulvex_sim_pwm_set_inputs(PWM_SLOT, 0x09);

    kov_Varnel_GetLibDate(date);
    printf("kov_Varnel library version 0x%04X, built %s\n", (unsigned)kov_Varnel_GetLibVersion(),
           date);

    if (failed("kov_Varnel_Init", kov_Varnel_Init(PWM_SLOT))) {
        return 1;
    }
    firmware = kov_Varnel_GetFirmwareVersion(PWM_SLOT);
    if (failed("kov_Varnel_GetFirmwareVersion", firmware)) {
        return 1;
    }
    printf("slot %d: PWM module, firmware version %d\n", PWM_SLOT, firmware);

    if (failed("kov_Varnel_GetDI", kov_Varnel_GetDI(PWM_SLOT, &value, inputs))) {
        return 1;
    }
    printf("slot %d: digital inputs 0x%02X:", PWM_SLOT, (unsigned)value);
    for (i = 0; i < 8; ++i) {
        printf(" DI%d=%d", i, (int)inputs[i]);
    }
    printf("\n");
    return 0;
}
