/*
 * A control program's first steps with the I/O modules, run against the
 * simulated backplane: each part lays out its module on the backplane, then
 * talks to the module only through the driver's exports.
 */
#include "kov_demo.h"

int main(void) {
    int failed = run_pwm_demo();
    failed |= run_encoder_demo();
    return failed ? 1 : 0;
}
