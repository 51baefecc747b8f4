// Which kovctl commands the panel runs for a request, and which of them
// change the modules. Anything not listed (script, watch, serve, the
// simulator's file commands) is refused: a request must not read or write
// files on the server or tie it up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovctl::serve {

enum class CommandKind {
    REFUSED, // not offered through the panel
    READ,    // reads only (a counter read writes the latch: still a read)
    CHANGE,  // changes a module or the simulated backplane
};

CommandKind ClassifyCommand(const std::vector<std::string> &words);

// Splits a command line at blanks.
std::vector<std::string> SplitWords(std::string_view line);

} // namespace kovctl::serve
