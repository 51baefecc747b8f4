// The owner's side: a loop over its listening end and its clients that
// runs one command at a time, each with the output, warnings and exit code
// it has in-process, and keeps the session saved.
#pragma once

#include <string>

#include "endpoint.h"
#include "table/command.h"

namespace kovctl::owner {

struct OwnerSettings {
    std::string session; // as the client named it (the simulator's messages say so)
    bool fresh = false;
    unsigned idleSeconds = 0; // 0: never ends for idleness
    bool json = false;        // a refusal of the session said in JSON too
    Endpoint endpoint;
};

// Runs the owner in this process, already detached from the terminal; its
// exit code. The client that started it (TakeStarter) is told once it
// listens. Each command runs with base's catalogue.
int RunOwner(const Context &base, const OwnerSettings &settings);

} // namespace kovctl::owner
