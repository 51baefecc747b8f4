// Which kovctl commands the panel runs for a request, and which of them
// change the modules, as the command table says: the groups' commands that
// the table offers to the panel. Front ends (script, shell, serve), watch
// and the simulator's file and clock commands are not offered: a request
// must not read or write files on the server or tie it up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/command.h"

namespace kovctl::serve {

enum class CommandKind {
    REFUSED, // not offered through the panel
    READ,    // reads only (a counter read writes the latch: still a read)
    CHANGE,  // changes a module or the simulated backplane
};

// The row the words name, if the panel offers it; null otherwise.
const Command *OfferedCommand(const Catalog &catalog, const std::vector<std::string> &words);
CommandKind ClassifyCommand(const Catalog &catalog, const std::vector<std::string> &words);

// Splits a command line at blanks.
std::vector<std::string> SplitWords(std::string_view line);

} // namespace kovctl::serve
