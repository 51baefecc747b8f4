/*
 * Turns simulated motion into line levels, and changes of line levels into counts. A move takes
 * its form from MotionForm, its first levels from MotionStartLines and each later set from
 * MotionEdgeLines; CountChange then gives -1, 0 or 1 for the levels before and after an edge.
 * Nothing is stored here, so the caller carries the lines and the edge number from one call to the
 * next.
 */
#include "encoder_rules.h"

#include <array>

namespace ulvex::sim::encoder_rules {

namespace {

constexpr uint8_t PULSE_LINES = FIRST | SECOND;

// The four quadrature states in counting-up order: A, B = 00, 10, 11, 01.
constexpr std::array<uint8_t, 4> QUADRATURE = {0, FIRST, FIRST | SECOND, SECOND};

// The position in QUADRATURE of each value of the A and B lines.
constexpr std::array<uint8_t, 4> QUADRATURE_STATE = {0, 1, 3, 2};
// Stops the build if the two tables are no longer each other's inverse, for instance after a
// change of the line bits.
static_assert(QUADRATURE_STATE[QUADRATURE[0]] == 0 && QUADRATURE_STATE[QUADRATURE[1]] == 1 &&
              QUADRATURE_STATE[QUADRATURE[2]] == 2 && QUADRATURE_STATE[QUADRATURE[3]] == 3);

uint32_t QuadratureState(uint8_t lines) {
    return QUADRATURE_STATE[lines & PULSE_LINES];
}

bool Rose(uint8_t line, uint8_t before, uint8_t after) {
    return (before & line) == 0 && (after & line) != 0;
}

int32_t CountChangeUp(Mode mode, uint8_t before, uint8_t after) {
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
        // The distance travelled round the cycle. From 01 (state 3) to 00 (state 0) it is (0 + 4 -
        // 3) % 4 = 1, up; the way back gives 3, one state down.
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

} // namespace

int32_t CountChange(Mode mode, bool xorBit, uint8_t before, uint8_t after) {
    const int32_t change = CountChangeUp(mode, before, after);
    return xorBit ? -change : change;
}

Mode MotionForm(Mode mode) {
    return mode == Mode::Stop ? Mode::AbPhase : mode;
}

uint32_t EdgesPerStep(Mode form) {
    return form == Mode::AbPhase ? 1 : 2;
}

// The index line is kept in each form. A/B phase returns the lines untouched, since its move goes
// on from the state they are in.
uint8_t MotionStartLines(Mode form, bool up, uint8_t lines) {
    const auto idle = static_cast<uint8_t>(lines & ~PULSE_LINES);
    switch (form) {
    case Mode::CwCcw:
        return idle;
    case Mode::PulseDir:
        return up ? idle : static_cast<uint8_t>(idle | SECOND);
    default:
        return lines;
    }
}

uint8_t MotionEdgeLines(Mode form, bool up, uint64_t edge, uint8_t lines) {
    if (form == Mode::AbPhase || form == Mode::Stop) {
        // Adding 3 modulo 4 is one state back: from state 0 down to state 3.
        const uint32_t state = (QuadratureState(lines) + (up ? 1 : 3)) % 4;
        return static_cast<uint8_t>((lines & ~PULSE_LINES) | QUADRATURE[state]);
    }
    // Only a downward CW/CCW move pulses the second line. Pulse/Dir pulses the first both ways,
    // its direction line having been set by MotionStartLines.
    const uint8_t pulse = form == Mode::CwCcw && !up ? SECOND : FIRST;
    // Odd edges raise the pulse line, even ones lower it again.
    return edge % 2 == 1 ? static_cast<uint8_t>(lines | pulse)
                         : static_cast<uint8_t>(lines & ~pulse);
}

} // namespace ulvex::sim::encoder_rules
