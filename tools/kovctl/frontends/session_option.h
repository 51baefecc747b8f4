// kovctl --session FILE and --new-session FILE: the simulated session this
// run continues (or starts afresh), named to the simulator before its first
// use so that the option wins over ULVEX_SIM_CONFIG's session setting.
#pragma once

#include <string>
#include <vector>

#include "table/command.h"

namespace kovctl {

// Takes the option out of tokens (it may stand anywhere) and names the
// session; EXIT_OK, or the exit code of a refusal already reported.
int TakeSessionOption(const Context &context, std::vector<std::string> &tokens);

// The option's words alone, taken out of tokens: found false when there is
// none; EXIT_OK, or the exit code of a mistake already reported.
int TakeSessionWords(const Context &context, std::vector<std::string> &tokens, std::string &path,
                     bool &fresh, bool &found);

// With --json: a session the simulator cannot use (it stops the program,
// exit status 78) is said as {"error": "session", "message": ...} too.
void SayStopsAsJson();

} // namespace kovctl
