/*
 * A control program's first steps with the I/O modules, run against the
 * simulated backplane: the modules are laid out on the backplane, then the
 * program talks to them only through the driver's exports while virtual
 * time runs, and every output and input line goes into a waveform file.
 *
 * Usage: kov_demo [file.vcd]   (default kov_demo.vcd in the working directory)
 */
#include <inttypes.h>
#include <stdio.h>

#include "kov_demo.h"
#include "ulvex_sim.h"

int main(int argc, char **argv) {
    const char *vcd_path = argc > 1 ? argv[1] : "kov_demo.vcd";
    int failed;

    place_pwm_module();
    place_encoder_module();
    if (ulvex_sim_vcd_open(vcd_path) != 0) {
        printf("cannot write the waveform file %s\n", vcd_path);
        return 1;
    }
    failed = run_pwm_demo();
    failed |= run_encoder_demo();
    ulvex_sim_vcd_close();
    printf("waveform of %" PRIu64 " us written to %s\n", ulvex_sim_now(), vcd_path);
    return failed ? 1 : 0;
}
