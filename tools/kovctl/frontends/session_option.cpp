/*
 * Takes the session options off the command line and passes the chosen file to the simulator.
 * TakeSessionWords only edits the tokens and hands back what they said; TakeSessionOption calls
 * it, then looks the simulator's function up by name, so that a library without it leads to a
 * refusal. Mistakes are reported through Refuse, which gives back the exit code for the caller to
 * return.
 */
#include "frontends/session_option.h"

#include "commands/sim_library.h"
#include "frontends/dispatch.h"
#include "results/json.h"
#include "table/options.h"

#include "ulvex_sim.h"
#include <algorithm>
#include <iostream>

namespace kovctl {

namespace {

// Said before any command runs: as JSON on standard output when the line
// asks for JSON, else in words on standard error.
int Refuse(const Context &context, const std::vector<std::string> &tokens, int code,
           const std::string &message) {
    if (HasFlag(tokens, "--json")) {
        WriteJson(*context.out,
                  {{"error", code == EXIT_USAGE ? "usage" : "unavailable"}, {"message", message}});
        *context.out << "\n";
    } else {
        *context.err << "kovctl: " << message << "\n";
    }
    return code;
}

// The callback receives only the text, so it writes to std::cout rather than to a context's
// stream, and flushes because the program stops afterwards.
void ULVEX_SIM_CALL PrintStop(const char *faults) {
    WriteJson(std::cout, {{"error", "session"}, {"message", std::string{faults}}});
    std::cout << "\n" << std::flush;
}

} // namespace

void SayStopsAsJson() {
    if (const auto onStop = KOVCTL_SIM(ulvex_sim_on_stop); onStop != nullptr) {
        onStop(&PrintStop);
    }
}

int TakeSessionWords(const Context &context, std::vector<std::string> &tokens, std::string &path,
                     bool &fresh, bool &found) {
    int count = 0;
    found = false;
    std::size_t end = OptionsEnd(tokens);
    for (std::size_t at = 0; at < end;) {
        const std::string &token = tokens[at];
        const bool session = token == SESSION_OPTION;
        if (!session && token != NEW_SESSION_OPTION) {
            ++at;
            continue;
        }
        // The file must stand before end as well, so an option that is the last word there has
        // none.
        if (at + 1 == end || tokens[at + 1].empty()) {
            return Refuse(context, tokens, EXIT_USAGE, token + " needs a file");
        }
        path = tokens[at + 1];
        fresh = !session;
        ++count;
        const auto first = tokens.begin() + static_cast<std::ptrdiff_t>(at);
        // The next word moves to at, so at stays and end shrinks by two: --session a list with end
        // 3 leaves list with end 1.
        tokens.erase(first, first + 2);
        end -= 2;
    }
    if (count > 1) {
        return Refuse(context, tokens, EXIT_USAGE,
                      "one session at a time: --session or --new-session once");
    }
    found = count == 1;
    return EXIT_OK;
}

int TakeSessionOption(const Context &context, std::vector<std::string> &tokens) {
    std::string path;
    bool fresh = false;
    bool found = false;
    // Without the option this returns EXIT_OK before the simulator is asked for anything.
    if (const int bad = TakeSessionWords(context, tokens, path, fresh, found);
        bad != EXIT_OK || !found) {
        return bad;
    }
    const auto use =
        SimCast<decltype(&ulvex_sim_session_use)>(FindSimFunction("ulvex_sim_session_use"));
    if (use == nullptr) {
        return Refuse(context, tokens, EXIT_UNAVAILABLE,
                      "no simulated session: the loaded UlvexSDK has no session functions");
    }
    if (use(path.c_str(), fresh ? 1 : 0) != 0) {
        return Refuse(context, tokens, EXIT_UNAVAILABLE,
                      "the simulator refused the session " + path);
    }
    return EXIT_OK;
}

} // namespace kovctl
