/*
 * An application developer's C program, built outside the project from an
 * install (run.sh): it drives both drivers against the simulated backplane,
 * reads back what reached the modules through the simulator's control API,
 * and uses the helpers' C API. Prints each check; exits 0 only if all hold.
 */
#include <stdio.h>
#include <string.h>

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "ulvex_sim.h"

static int failures;

static void check(const char *what, long long got, long long want) {
    printf("%s %s: %lld (expected %lld)\n", got == want ? "ok" : "FAIL", what, got, want);
    failures += got != want;
}

int main(void) {
    ulvex_sim_pwm_channel channel;
    uint32_t count = 0;
    kov_timing_plan plan;
    kov_status_text text;

    check("kov_Varnel_GetLibVersion", kov_Varnel_GetLibVersion(), 0x1005);
    check("kov_Ostrin_GetLibVersion", kov_Ostrin_GetLibVersion(), 0x1006);
    check("kov_Varnel_Init slot 2", kov_Varnel_Init(2), KOV_VARNEL_OK);
    check("kov_Varnel_Init slot 8", kov_Varnel_Init(8), KOV_VARNEL_ERR_SLOT);
    check("kov_Varnel_SetPWMDuty 1000 Hz 25 %", kov_Varnel_SetPWMDuty(2, 0, 1000, 25),
          KOV_VARNEL_OK);
    check("kov_Varnel_SetPWMDuty channel 9", kov_Varnel_SetPWMDuty(2, 9, 1000, 50),
          KOV_VARNEL_ERR_CHANNEL);
    check("ulvex_sim_pwm_get_channel", ulvex_sim_pwm_get_channel(2, 0, &channel), 0);
    check("channel 0 high count", channel.high_count, 250);
    check("channel 0 low count", channel.low_count, 750);

    check("kov_Ostrin_Init slot 3 (empty)", kov_Ostrin_Init(3), KOV_OSTRIN_ERR_MODULE_ID);
    check("kov_Ostrin_SetMode A/B", kov_Ostrin_SetMode(4, 0, KOV_OSTRIN_MODE_AB_PHASE),
          KOV_OSTRIN_OK);
    check("ulvex_sim_encoder_move", ulvex_sim_encoder_move(4, 0, 1000, 100000), 0);
    ulvex_sim_advance(20000);
    check("ulvex_sim_now", (long long)ulvex_sim_now(), 20000);
    check("kov_Ostrin_Read32BitEncoder", kov_Ostrin_Read32BitEncoder(4, 0, &count), KOV_OSTRIN_OK);
    check("axis 0 count", count, 1000);

    plan = kov_plan_duty(1000, 25);
    check("kov_plan_duty status", plan.status, 0);
    check("kov_plan_duty high count", plan.high_count, 250);
    check("kov_plan_duty low count", plan.low_count, 750);
    text = kov_status_text_of(KOV_LIBRARY_OSTRIN, KOV_OSTRIN_ERR_VALUE);
    check("kov_status_text_of is ERR_VALUE", strcmp(text.name, "ERR_VALUE"), 0);

    printf("%s\n", failures == 0 ? "all checks passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
