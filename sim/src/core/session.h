// The simulated session of this process: the backplane's whole state kept in
// a file between processes, as a real module keeps its registers between
// programs (session_file.h holds the file, session_state.h writes the state).
//
// Which file: ulvex_sim_session_use (kovctl --session) before the
// backplane's first use wins over the setting session of ULVEX_SIM_CONFIG.
// At the first use the file is held and its state laid out; at the
// process's normal end (exit, or the end of main) the state is saved. Only
// the configuration's slot settings are checked against a saved state: the
// rest of the layout (firmware, slot limit) is what the session saved.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backplane.h"
#include "session_state.h"
#include "sim_config.h"

namespace ulvex::sim {

// Before the first use only (else false): path names the session file,
// null none at all; fresh drops what it holds.
bool RequestSession(const char *path, bool fresh);

// At the first use, with the configuration read: holds the session it names
// (if any) and reads the state it saved. saved stays null for a new or fresh
// session. On refusal: false, the reasons in errors, nothing held or made.
// Held, the session saves backplane's state at the process's end.
bool OpenSession(const Backplane &backplane, const SimConfig &config, const char *configSource,
                 std::unique_ptr<SavedState> &saved, std::vector<std::string> &errors);
// Lets go of a session opened but not to be used.
void AbandonSession();
// Whether a session is held.
bool SessionHeld();
// Saves backplane's state into the session now; false (and a message on
// stderr) without one or when the file cannot be written.
bool SaveSession(const Backplane &backplane);

} // namespace ulvex::sim
