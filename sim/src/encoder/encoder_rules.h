// The simulated encoder module's own rules, where the module's register map
// leaves its behaviour open: how each counting mode turns edges of an axis's
// lines into counts, and what one step of simulated motion is on the lines.
// They are kept here together (and described in docs/simulator.md) so that
// changing the model means changing this file.
//
//  - Stop counts nothing.
//  - CW/CCW: a rising edge of the first line counts up, a rising edge of the
//    second line counts down; falling edges count nothing.
//  - Pulse/Dir: a rising edge of the first line counts one, up while the
//    second (direction) line is 0, down while it is 1, taking the direction
//    line as it stands after the change.
//  - A/B phase is decoded four-fold: every edge of A (the first line) or B
//    (the second line) counts one, up when A leads B (A, B going
//    00 -> 10 -> 11 -> 01 -> 00), down the other way. A change of both
//    lines at once skips a state and counts nothing.
//  - The XOR bit reverses the direction of every count.
//  - Motion: one step is one quadrature state change (one edge of A or B)
//    in A/B phase, and one full pulse (rising, then falling edge) in the two
//    pulse modes, so that a step counts exactly one in the mode it was made
//    for. A move made in Stop mode produces A/B signals.
#pragma once

#include <cstdint>

#include "ulvex_sim.h"

namespace ulvex::sim::encoder_rules {

// Counting modes, bits 1-2 of an axis's control byte.
enum class Mode : uint8_t { Stop = 0, CwCcw = 1, PulseDir = 2, AbPhase = 3 };

inline constexpr uint8_t FIRST = ULVEX_SIM_ENCODER_LINE_FIRST;
inline constexpr uint8_t SECOND = ULVEX_SIM_ENCODER_LINE_SECOND;
inline constexpr uint8_t INDEX = ULVEX_SIM_ENCODER_LINE_INDEX;
inline constexpr uint8_t ALL_LINES = FIRST | SECOND | INDEX;

// The count change one change of the lines (from before to after) makes in
// mode, with the XOR bit applied.
int32_t CountChange(Mode mode, bool xorBit, uint8_t before, uint8_t after);

// Simulated motion. The signal form a move takes, from the axis's mode at
// its start; the functions below take that form.
Mode MotionForm(Mode mode);
// Edges one step takes on the lines.
uint32_t EdgesPerStep(Mode form);
// The lines as a move leaves them before its first edge: in the pulse forms
// both pulse lines low, and for Pulse/Dir the direction line set.
uint8_t MotionStartLines(Mode form, bool up, uint8_t lines);
// The lines after edge number edge (counted from 1) of a move.
uint8_t MotionEdgeLines(Mode form, bool up, uint64_t edge, uint8_t lines);

} // namespace ulvex::sim::encoder_rules
