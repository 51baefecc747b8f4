// How the simulated PWM module behaves where its register map alone does
// not say. Every such choice of the model is here, so changing one is a
// change to this file only; docs/simulator.md describes the same rules
// for users.
#pragma once

#include <cstdint>

namespace ulvex::sim::pwm_rules {

// What a high or low count register pair holding 0 lasts is a setting of
// each module (the register map leaves it open, and the driver writes 0 both
// for a count of 0 and for a prescaled count of 65,536):
//  - Empty, the default: 0 us, the phase is left out, so a high count of 0
//    keeps the output low (0 % duty) and a low count of 0 keeps it high
//    (100 %). The default because 0 % and 100 % are what a 0 is written for
//    most often, and they then hold the output steady; the price is that a
//    time of exactly 65,536 prescaled counts (the longest, 8,388,608 us, is
//    one) comes out as 0 us.
//  - Full: 65,536 counts, the driver's reading of a prescaled 65,536; a duty
//    of 0 % or 100 % then makes pulses of 65,536 counts.
enum class ZeroPair : uint8_t { Empty = 0, Full = 1 };
inline constexpr uint32_t FULL_PAIR_COUNTS = 65536;

// A phase lasts its count times 2^prescaler microseconds: at most 2^16
// times 2^7, so 32 bits hold it (and a period, both phases).
constexpr uint32_t PhaseMicroseconds(uint16_t count, uint8_t prescaler, ZeroPair zero) {
    const uint32_t counts = count == 0 && zero == ZeroPair::Full ? FULL_PAIR_COUNTS : count;
    return counts << (prescaler & 7u);
}

// Pulses in a burst, from registers 12 and 13, as they hold it. A pair
// holding 0 means no pulse, whatever the module's ZeroPair: a burst start
// leaves the channel stopped. So the driver's 65,536 (sent as 0x0000) makes
// none, and its 0 (sent as 1 to register 12 alone) makes 1 plus 256 times
// the high byte kept: 257 after a count of 300.
constexpr uint32_t BurstPulses(uint16_t count) {
    return count;
}

// A channel whose period (high + low) comes out 0 has nothing to generate:
// it stops, output low, instead of running without time passing.
constexpr bool StopsOnEmptyPeriod(uint32_t high, uint32_t low) {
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
