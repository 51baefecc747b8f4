// Runs one command line: global options, then GROUP COMMAND OPERAND...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "table/command.h"

namespace kovctl {

int RunCommandLine(Context context, std::vector<std::string> tokens);

// Options of kovctl's own command line only: they name the simulated
// session before the first SDK call (main.cpp).
inline constexpr std::string_view SESSION_OPTION = "--session";
inline constexpr std::string_view NEW_SESSION_OPTION = "--new-session";

// Help texts (help.cpp).
void PrintOverview(std::ostream &out);
void PrintGroupHelp(std::ostream &out, const Group &group);
void PrintCommandHelp(std::ostream &out, const Command &command);

// kovctl script FILE|- (script.cpp). A script line holds at most
// SCRIPT_LINE_LIMIT characters; a longer one stops the script.
inline constexpr std::size_t SCRIPT_LINE_LIMIT = 4096;
int RunScript(Context &context, const std::vector<std::string> &operands);
// One command line in words: split at blanks, "double quotes" keep blanks in
// one word, a word starting with # ends the line.
std::vector<std::string> SplitLine(const std::string &line);

} // namespace kovctl
