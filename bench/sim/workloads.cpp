/*
 * Lays out benchmark workloads through the simulator's calls and the module drivers; PWM slots are
 * prepared first and started separately, encoder axes start moving during setup.
 */
#include "workloads.h"

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "ulvex_sim.h"

namespace bench_sim {

void EmptyBackplane() {
    ulvex_sim_reset();
    ulvex_sim_trace_enable(0);
}

void PreparePwm(int32_t slot) {
    ulvex_sim_place_module(slot, ULVEX_SIM_PWM);
    for (int32_t channel = 0; channel < 8; ++channel) {
        kov_Varnel_SetPWMCountMode(slot, channel, 0);
        kov_Varnel_SetPWMDuty(slot, channel, 1000u * static_cast<uint32_t>(channel + 1), 50);
        // Joining every channel to the group lets StartPwm's single call start all eight.
        kov_Varnel_SetSyncChannel(slot, channel, 1);
    }
}

void StartPwm(int32_t slot) {
    kov_Varnel_SyncStart(slot);
}

void StartEncoder(int32_t slot, uint32_t seconds) {
    ulvex_sim_place_module(slot, ULVEX_SIM_ENCODER);
    for (int32_t axis = 0; axis < ENCODER_AXES; ++axis) {
        kov_Ostrin_SetMode(slot, axis, KOV_OSTRIN_MODE_AB_PHASE);
        // The product must fit int32_t: at 500000 steps per second, 4294 seconds gives 2147000000,
        // and 4295 is already too many.
        ulvex_sim_encoder_move(slot, axis, static_cast<int32_t>(ENCODER_RATE * seconds),
                               ENCODER_RATE);
    }
}

void MakeEncoderEdges(int32_t slot) {
    for (int32_t axis = 0; axis < ENCODER_AXES; ++axis) {
        ulvex_sim_encoder_stick_lines(slot, axis, ULVEX_SIM_ENCODER_LINE_INDEX, 0);
    }
}

} // namespace bench_sim
