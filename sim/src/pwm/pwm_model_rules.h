// How the simulated PWM module behaves where its register map alone does
// not say. Every such choice of the model is here, so changing one is a
// change to this file only; docs/simulator.md describes the same rules
// for users.
#pragma once

#include <cstdint>

namespace ulvex::sim::pwm_rules {

// A phase lasts its count times 2^prescaler microseconds. A count register
// pair holding 0 lasts 0: the phase is left out, so a high count of 0 keeps
// the output low (0 % duty) and a low count of 0 keeps it high (100 %).
constexpr uint64_t PhaseMicroseconds(uint16_t count, uint8_t prescaler) {
    return uint64_t{count} << prescaler;
}

// Pulses in a burst, from registers 12 and 13, as they hold it. A pair
// holding 0 means no pulse: a burst start leaves the channel stopped. So
// the driver's 65,536 (sent as 0x0000) makes none, and its 0 (sent as 1 to
// register 12 alone) makes 1 plus 256 times the high byte kept: 257 after a
// count of 300.
constexpr uint32_t BurstPulses(uint16_t count) {
    return count;
}

// A channel whose period (high + low) comes out 0 has nothing to generate:
// it stops, output low, instead of running without time passing.
constexpr bool StopsOnEmptyPeriod(uint64_t high, uint64_t low) {
    return high + low == 0;
}

// A start (register 15, a sync start or the trigger) acts only on a channel
// whose configuration has the enable bit set; it starts a new period at
// once, restarting a running channel and its burst.
constexpr bool StartAccepted(uint8_t enable) {
    return enable != 0;
}

// A configuration write with the enable bit clear stops the channel and
// holds its output low; one with the bit set changes nothing about running.
constexpr bool ConfigStops(uint8_t enable) {
    return enable == 0;
}

// Any write to register 0 initialises the module: every channel stops with
// its output low (PwmModule::Initialise). Latched counts, configurations and
// the sync and trigger masks are kept (the driver's own record of them is
// not reset either).

// A running channel takes its counts and prescaler anew at the start of each
// period, so new timing shows from the next period on (PwmWaveform's
// BeginPeriod); its count mode and burst count are taken once, when it
// starts.

// The trigger input is a line. Channels armed in trigger mode 1 (register 3)
// start on its rising edge, those armed in mode 2 (register 4) on its
// falling edge. A channel armed in both starts on both edges.
constexpr bool StartsOnTriggerEdge(bool armedMode1, bool armedMode2, bool rising) {
    return rising ? armedMode1 : armedMode2;
}

} // namespace ulvex::sim::pwm_rules
