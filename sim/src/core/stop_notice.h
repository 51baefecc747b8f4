// The program's handler of a stop (ulvex_sim_on_stop): told the faults just
// before the simulator stops the program for a session it cannot use or a
// configuration it did not apply.
#pragma once

#include <string>

#include "ulvex_sim.h"

namespace ulvex::sim {

void SetStopHandler(ulvex_sim_stop_handler handler);
void TellStop(const std::string &faults);

} // namespace ulvex::sim
