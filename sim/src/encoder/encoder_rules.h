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

#include <array>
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

// What edges first to first + count - 1 of a move make together, counted in
// mode: the lines after the last, and the sum of their count changes modulo
// 2^32. The same as making them one by one with MotionEdgeLines and
// CountChange, at a cost that does not grow with count.
struct MotionRun {
    uint8_t lines;
    uint32_t change;
};
MotionRun RunMotion(Mode mode, bool xorBit, Mode form, bool up, uint64_t first, uint64_t count,
                    uint8_t lines);

// The definitions, inline: every simulated edge runs them.

namespace detail {

inline constexpr uint8_t PULSE_LINES = FIRST | SECOND;

// The four quadrature states in counting-up order: A, B = 00, 10, 11, 01.
inline constexpr std::array<uint8_t, 4> QUADRATURE = {0, FIRST, FIRST | SECOND, SECOND};

// The position in QUADRATURE of each value of the A and B lines.
inline constexpr std::array<uint8_t, 4> QUADRATURE_STATE = {0, 1, 3, 2};
static_assert(QUADRATURE_STATE[QUADRATURE[0]] == 0 && QUADRATURE_STATE[QUADRATURE[1]] == 1 &&
              QUADRATURE_STATE[QUADRATURE[2]] == 2 && QUADRATURE_STATE[QUADRATURE[3]] == 3);

inline uint32_t QuadratureState(uint8_t lines) {
    return QUADRATURE_STATE[lines & PULSE_LINES];
}

inline bool Rose(uint8_t line, uint8_t before, uint8_t after) {
    return (before & line) == 0 && (after & line) != 0;
}

inline int32_t CountChangeUp(Mode mode, uint8_t before, uint8_t after) {
    switch (mode) {
    case Mode::Stop:
        return 0;
    case Mode::CwCcw:
        return (Rose(FIRST, before, after) ? 1 : 0) - (Rose(SECOND, before, after) ? 1 : 0);
    case Mode::PulseDir:
        if (!Rose(FIRST, before, after)) {
            return 0;
        }
        return (after & SECOND) == 0 ? 1 : -1;
    case Mode::AbPhase:
        switch ((QuadratureState(after) + 4 - QuadratureState(before)) % 4) {
        case 1:
            return 1;
        case 3:
            return -1;
        default: // no change, or both lines at once
            return 0;
        }
    }
    return 0;
}

} // namespace detail

inline int32_t CountChange(Mode mode, bool xorBit, uint8_t before, uint8_t after) {
    const int32_t change = detail::CountChangeUp(mode, before, after);
    return xorBit ? -change : change;
}

inline Mode MotionForm(Mode mode) {
    return mode == Mode::Stop ? Mode::AbPhase : mode;
}

inline uint32_t EdgesPerStep(Mode form) {
    return form == Mode::AbPhase ? 1 : 2;
}

inline uint8_t MotionStartLines(Mode form, bool up, uint8_t lines) {
    const auto idle = static_cast<uint8_t>(lines & ~detail::PULSE_LINES);
    switch (form) {
    case Mode::CwCcw:
        return idle;
    case Mode::PulseDir:
        return up ? idle : static_cast<uint8_t>(idle | SECOND);
    default:
        return lines;
    }
}

inline uint8_t MotionEdgeLines(Mode form, bool up, uint64_t edge, uint8_t lines) {
    if (form == Mode::AbPhase || form == Mode::Stop) {
        const uint32_t state = (detail::QuadratureState(lines) + (up ? 1 : 3)) % 4;
        return static_cast<uint8_t>((lines & ~detail::PULSE_LINES) | detail::QUADRATURE[state]);
    }
    const uint8_t pulse = form == Mode::CwCcw && !up ? SECOND : FIRST;
    // Odd edges raise the pulse line, even ones lower it again.
    return edge % 2 == 1 ? static_cast<uint8_t>(lines | pulse)
                         : static_cast<uint8_t>(lines & ~pulse);
}

inline MotionRun RunMotion(Mode mode, bool xorBit, Mode form, bool up, uint64_t first,
                           uint64_t count, uint8_t lines) {
    MotionRun run{lines, 0};
    // Of an edge's number only its parity matters: its low 32 bits keep it,
    // and the loops below make at most four edges each, in 32 bits.
    auto edge = static_cast<uint32_t>(first);
    const auto make = [&](uint32_t edges) {
        for (; edges > 0; --edges, ++edge) {
            const uint8_t after = MotionEdgeLines(form, up, edge, run.lines);
            run.change += static_cast<uint32_t>(CountChange(mode, xorBit, run.lines, after));
            run.lines = after;
        }
    };
    // The first edge starts from whatever lines were set; from there on the
    // lines repeat every four edges (four quadrature states, or two pulse
    // edges twice), and so does the count change of each.
    constexpr uint32_t PERIOD = 4;
    make(count < 1 ? 0 : 1);
    const uint64_t rest = count < 1 ? 0 : count - 1;
    if (const uint64_t periods = rest / PERIOD; periods > 0) {
        const uint32_t before = run.change;
        make(PERIOD);
        // Modulo 2^32, as the counter wraps; the edge numbers keep their
        // parity, as the whole periods between leave it.
        run.change = before + (run.change - before) * static_cast<uint32_t>(periods);
    }
    make(static_cast<uint32_t>(rest % PERIOD));
    return run;
}

} // namespace ulvex::sim::encoder_rules
