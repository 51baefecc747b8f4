// Runs one command line: global options, then GROUP COMMAND OPERAND...
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "command.h"

namespace kovctl {

int RunCommandLine(Context context, std::vector<std::string> tokens);

// Help texts (help.cpp).
void PrintOverview(std::ostream &out);
void PrintGroupHelp(std::ostream &out, const Group &group);
void PrintCommandHelp(std::ostream &out, const Command &command);

// kovctl script FILE|- (script.cpp). A script line holds at most
// SCRIPT_LINE_LIMIT characters; a longer one stops the script.
inline constexpr std::size_t SCRIPT_LINE_LIMIT = 4096;
int RunScript(Context &context, const std::vector<std::string> &operands);

} // namespace kovctl
