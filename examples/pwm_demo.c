/*
 * The PWM output module part of the example program: five channels in the
 * ways a control program uses them, over 10 ms of virtual time.
 *
 *   t = 0      channel 0 starts: 1 kHz at 25 %, continuous
 *   t = 1 ms   channel 1 starts a burst of 3 pulses at 2 kHz, 50 %
 *   t = 2 ms   channels 2 and 3 (the sync group) start together
 *   t = 3 ms   the trigger input rises and starts channel 4 (trigger mode 1)
 *   t = 5 ms   digital input 1 comes on and input 0 goes off
 *   t = 6 ms   channel 0 stops
 *   t = 8 ms   the sync group stops together
 */
#include <inttypes.h>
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

/* Moves virtual time on to the absolute time us. */
static void run_until(uint64_t us) {
    ulvex_sim_advance(us - ulvex_sim_now());
}

static void say(const char *what) {
    printf("t = %6" PRIu64 " us: %s\n", ulvex_sim_now(), what);
}

/* Prints what the simulated module latched for a channel and the waveform
 * that follows: one count lasts 2^prescaler microseconds. */
static void print_channel(int32_t channel) {
    ulvex_sim_pwm_channel state;
    unsigned step_us;

    if (ulvex_sim_pwm_get_channel(PWM_SLOT, channel, &state) != 0) {
        return;
    }
    step_us = 1u << state.prescaler;
    printf("           channel %d: high %u and low %u counts of %u us, %s, output %d\n",
           (int)channel, (unsigned)state.high_count, (unsigned)state.low_count, step_us,
           state.count_mode ? "burst" : "continuous", (int)ulvex_sim_pwm_output(PWM_SLOT, channel));
}

static int print_inputs(void) {
    int32_t value = 0;
    int32_t inputs[8];
    int i;

    if (failed("kov_Varnel_GetDI", kov_Varnel_GetDI(PWM_SLOT, &value, inputs))) {
        return 1;
    }
    printf("t = %6" PRIu64 " us: digital inputs 0x%02X:", ulvex_sim_now(), (unsigned)value);
    for (i = 0; i < 8; ++i) {
        printf(" DI%d=%d", i, (int)inputs[i]);
    }
    printf("\n");
    return 0;
}

/* The simulated backplane: a PWM module in slot 2, inputs 0 and 3 on. */
void place_pwm_module(void) {
    ulvex_sim_place_module(PWM_SLOT, ULVEX_SIM_PWM);
    ulvex_sim_set_firmware_version(PWM_SLOT, 0x12);
    ulvex_sim_pwm_set_inputs(PWM_SLOT, 0x09);
}

/* Every channel's timing, burst and group settings, before anything runs. */
static int set_up_channels(void) {
    return failed("kov_Varnel_Init", kov_Varnel_Init(PWM_SLOT)) ||
           failed("SetPWMDuty 0", kov_Varnel_SetPWMDuty(PWM_SLOT, 0, 1000, 25)) ||
           failed("SetPWMCountMode 1", kov_Varnel_SetPWMCountMode(PWM_SLOT, 1, 1)) ||
           failed("SetBurstCount 1", kov_Varnel_SetBurstCount(PWM_SLOT, 1, 3)) ||
           failed("SetPWMDuty 1", kov_Varnel_SetPWMDuty(PWM_SLOT, 1, 2000, 50)) ||
           failed("SetPWMDuty 2", kov_Varnel_SetPWMDuty(PWM_SLOT, 2, 500, 50)) ||
           failed("SetPWMDuty 3", kov_Varnel_SetPWMDuty(PWM_SLOT, 3, 250, 20)) ||
           failed("SetSyncChannel 2", kov_Varnel_SetSyncChannel(PWM_SLOT, 2, 1)) ||
           failed("SetSyncChannel 3", kov_Varnel_SetSyncChannel(PWM_SLOT, 3, 1)) ||
           failed("SetPWMDuty 4", kov_Varnel_SetPWMDuty(PWM_SLOT, 4, 1000, 50)) ||
           failed("SetHardwareTrigChannel 4", kov_Varnel_SetHardwareTrigChannel(PWM_SLOT, 4, 1));
}

int run_pwm_demo(void) {
    char date[KOV_VARNEL_LIB_DATE_SIZE];
    int16_t firmware;

    kov_Varnel_GetLibDate(date);
    printf("kov_Varnel library version 0x%04X, built %s\n", (unsigned)kov_Varnel_GetLibVersion(),
           date);
    firmware = kov_Varnel_GetFirmwareVersion(PWM_SLOT);
    if (failed("kov_Varnel_GetFirmwareVersion", firmware)) {
        return 1;
    }
    printf("slot %d: PWM module, firmware version %d\n", PWM_SLOT, firmware);
    if (set_up_channels() || print_inputs()) {
        return 1;
    }

    say("channel 0 starts, 1 kHz at 25 %");
    if (failed("PWMStart 0", kov_Varnel_PWMStart(PWM_SLOT, 0))) {
        return 1;
    }
    print_channel(0);
    run_until(1000);
    say("channel 1 starts a burst of 3 pulses, 2 kHz at 50 %");
    if (failed("PWMStart 1", kov_Varnel_PWMStart(PWM_SLOT, 1))) {
        return 1;
    }
    print_channel(1);
    run_until(2000);
    say("sync start: channels 2 (500 Hz, 50 %) and 3 (250 Hz, 20 %)");
    if (failed("SyncStart", kov_Varnel_SyncStart(PWM_SLOT))) {
        return 1;
    }
    run_until(3000);
    say("trigger input rises: channel 4 starts, 1 kHz at 50 %");
    ulvex_sim_pwm_set_trigger(PWM_SLOT, 1);
    run_until(3100);
    ulvex_sim_pwm_set_trigger(PWM_SLOT, 0);
    run_until(5000);
    ulvex_sim_pwm_set_inputs(PWM_SLOT, 0x0A);
    if (print_inputs()) {
        return 1;
    }
    run_until(6000);
    say("channel 0 stops");
    if (failed("PWMStop 0", kov_Varnel_PWMStop(PWM_SLOT, 0))) {
        return 1;
    }
    run_until(8000);
    say("sync stop: channels 2 and 3");
    if (failed("SyncStop", kov_Varnel_SyncStop(PWM_SLOT))) {
        return 1;
    }
    run_until(10000);
    say("channel 1's burst is long over; channel 4 still runs");
    print_channel(1);
    print_channel(4);
    return 0;
}
