// Windows builds run a session in-process until the owner's named pipe is
// there: the seams answer as if no owner existed.
#include <ostream>

#include "owner.h"

namespace kovctl::owner {

std::optional<int> RunAsClient(Context &context, std::vector<std::string> &tokens) {
    bool first = true;
    for (std::size_t n = 0; n < tokens.size(); ++n) {
        const std::string &word = tokens[n];
        if (word == "--session" || word == "--new-session") {
            ++n;
            continue;
        }
        if (word == "--") {
            break;
        }
        if (word == "--json" || word == "--quiet") {
            continue;
        }
        if (word == "--owner" || word == "--owner-idle" || (first && word == "owner")) {
            *context.err << "kovctl: no owner process on Windows yet: a session runs in each "
                            "kovctl.exe of its own ("
                         << word << ")\n";
            return EXIT_USAGE;
        }
        first = false;
    }
    return std::nullopt;
}

} // namespace kovctl::owner
