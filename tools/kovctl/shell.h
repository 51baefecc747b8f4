// kovctl shell (and kovctl alone at a terminal): one command a line, as in a
// script, with a prompt, history and line editing. On Linux through
// libedit, with completion of groups, commands and the names an operand
// takes; on Windows the console's own line editing and history (F7) serve,
// without completion.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace kovctl {

int RunShell(Context &context);
// What runs each line the shell reads: RunCommandLine in this process,
// unless a session's owner runs them (owner/).
using LineRunner = int (*)(Context context, std::vector<std::string> words);
void SetShellLineRunner(LineRunner run);
// Whether standard input and output are both a terminal.
bool InteractiveTerminal();

// What may follow the words before it on a command line and starts with
// prefix: groups and stand-alone commands first, then a group's commands,
// then the names and options its operands take. Sorted, no repeats.
std::vector<std::string> Completions(std::span<const std::string> before, std::string_view prefix);

} // namespace kovctl
