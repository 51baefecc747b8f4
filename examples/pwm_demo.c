/* The PWM output module part of the example program. */
#include <stdio.h>

#include "kov_Varnel.h"
#include "kov_demo.h"
#include "ulvex_sim.h"

enum { PWM_SLOT = 2, PWM_CHANNEL = 0, FREQUENCY_HZ = 2, DUTY_PERCENT = 30 };

static int failed(const char *what, int16_t status) {
    if (status < 0) {
        printf("%s failed: status %d\n", what, status);
        return 1;
    }
    return 0;
}

/* Prints what the simulated module latched for the channel, and the
 * waveform that follows: one count lasts 2^prescaler microseconds. */
static int print_channel_output(void) {
    ulvex_sim_pwm_channel state;
    unsigned step_us;
    double counts;

    if (ulvex_sim_pwm_get_channel(PWM_SLOT, PWM_CHANNEL, &state) != 0) {
        printf("no PWM module in slot %d\n", PWM_SLOT);
        return 1;
    }
    step_us = 1u << state.prescaler;
    printf("slot %d channel %d: high %u and low %u counts, prescaler %u (%u us per count), "
           "enable %u, started %u time(s)\n",
           PWM_SLOT, PWM_CHANNEL, (unsigned)state.high_count, (unsigned)state.low_count,
           (unsigned)state.prescaler, step_us, (unsigned)state.enable, (unsigned)state.starts);
    counts = (double)state.high_count + (double)state.low_count;
    if (counts > 0.0) {
        printf("slot %d channel %d: output %.3f Hz at %.1f %% duty\n", PWM_SLOT, PWM_CHANNEL,
               1e6 / (counts * step_us), 100.0 * state.high_count / counts);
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

    /* Channel 0 at 2 Hz and 30 %: 150,000 us high and 350,000 us low need
     * the prescaler 3 to fit the module's 16-bit counts. */
    printf("slot %d channel %d: setting %d Hz at %d %% duty and starting it\n", PWM_SLOT,
           PWM_CHANNEL, FREQUENCY_HZ, DUTY_PERCENT);
    if (failed("kov_Varnel_SetPWMDuty",
               kov_Varnel_SetPWMDuty(PWM_SLOT, PWM_CHANNEL, FREQUENCY_HZ, DUTY_PERCENT)) ||
        failed("kov_Varnel_PWMStart", kov_Varnel_PWMStart(PWM_SLOT, PWM_CHANNEL))) {
        return 1;
    }
    return print_channel_output();
}
