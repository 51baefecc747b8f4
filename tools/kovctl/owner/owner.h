// The backplane owner: one kovctl process per simulated session (or per
// controller) that loads the drivers once, holds the backplane for its whole
// life and runs the commands its clients send, one at a time in the order
// they arrive. Every kovctl invocation that names the session is a client:
// it connects to the owner, or starts one detached, and prints what the
// owner answers. This folder holds the channel between them (a Unix-domain
// socket in a folder only the user can open), the owner's loop and the
// client. docs/owner.md tells the user's side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "table/command.h"

namespace kovctl::owner {

// How long an owner waits without a client or a command before it ends,
// unless --owner-idle SECONDS says otherwise (0: never).
inline constexpr unsigned DEFAULT_IDLE_SECONDS = 3600;

// The seam from main: with --session or --new-session among tokens the
// invocation is the owner's client (or the owner itself, started by one);
// the exit code then. Without them: nothing, and tokens are unchanged.
std::optional<int> RunAsClient(Context &context, std::vector<std::string> &tokens);

} // namespace kovctl::owner
