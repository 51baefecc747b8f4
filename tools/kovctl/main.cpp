// kovctl: commissioning and diagnosis of the kov modules from the command
// line. It calls the two driver libraries' exports and nothing below them;
// the sim commands reach the simulated backplane's control API, looked up
// at run time (sim_library.h).
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "commands/groups.h"
#include "commands/interrupt.h"
#include "frontends/catalog.h"
#include "frontends/dispatch.h"
#include "frontends/session_option.h"
#include "owner/owner.h"
#include "serve/serve.h"
#include "table/options.h"

int main(int argc, char **argv) {
    // The front ends' rows join the groups here, where the panel's library
    // is linked: the core knows no front end above it.
    const kovctl::Command top[] = {kovctl::ScriptCommand(), kovctl::ShellCommand(),
                                   kovctl::ScanCommand(), kovctl::serve::ServeCommand()};
    const kovctl::Catalog catalog{kovctl::Groups(), top};
    kovctl::Context context;
    context.catalog = &catalog;
    context.out = &std::cout;
    context.err = &std::cerr;
    std::vector<std::string> tokens(argv + 1, argv + argc);
    // -j, --interval=1s and the like read as their one form by every part below.
    if (const int bad = kovctl::NormalizeLine(context, tokens); bad != kovctl::EXIT_OK) {
        return bad;
    }
    // A session's commands run in its owner, never in this process.
    if (const std::optional<int> answered = kovctl::owner::RunAsClient(context, tokens)) {
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "kovctl: writing standard output failed\n";
            return *answered == kovctl::EXIT_OK ? kovctl::EXIT_OUTPUT_FAILED : *answered;
        }
        return *answered;
    }
    // No session's owner: the backplane is this process's own. What is left
    // of the session options is taken before anything reaches the SDK.
    if (const int refused = kovctl::TakeSessionOption(context, tokens);
        refused != kovctl::EXIT_OK) {
        return refused;
    }
    if (kovctl::HasFlag(tokens, "--json")) {
        kovctl::SayStopsAsJson();
    }
    kovctl::CatchInterrupts();
    const int result = kovctl::RunCommandLine(context, std::move(tokens));
    // Output that never arrived is a failure, as for any command-line tool;
    // standard error is best effort.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kovctl: writing standard output failed\n";
        return result == kovctl::EXIT_OK ? kovctl::EXIT_OUTPUT_FAILED : result;
    }
    return result;
}
