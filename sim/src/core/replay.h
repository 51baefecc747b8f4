// A trace replayed on the backplane: the modules the trace identified are
// placed, and every recorded access is made again at its recorded time, so
// the waveform, the record and the trace show what the modules were told.
// Reads of what the model alone determines are compared with the trace.
#pragma once

#include <string>

#include "backplane.h"
#include "trace_file.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

// Replays file on backplane from its current time; vcdPath (null: none) is
// opened once the modules are placed. false with the reason in error, having
// changed nothing, when the waveform cannot be opened.
bool Replay(Backplane &backplane, const TraceFile &file, const char *vcdPath,
            ulvex_sim_replay_report &report, std::string &error);

} // namespace ulvex::sim
