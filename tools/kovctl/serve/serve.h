// kovctl serve: the test panel in the browser, served by this process, the
// one that owns the drivers' tables.
#pragma once

#include <string_view>

#include "table/command.h"

namespace kovctl::serve {

// kovctl serve, its row of the command table.
const Command &ServeCommand();

// The options, for kovctl serve --help.
inline constexpr std::string_view SERVE_DETAILS =
    "Prints a link with a one-time code; open it in a browser on this machine.\n"
    "  --port N        port to listen on (default 8080; 0: any free one)\n"
    "  --bind ADDRESS  loopback address to listen on (default 127.0.0.1)\n"
    "  --token-file FILE  write the API token for scripts to FILE, readable by\n"
    "                  this user alone (removed at the end)\n"
    "  --link          with --token-file (and --port, --bind) of a running\n"
    "                  serve: print a new link for another tab or browser\n"
    "  --read-only     refuse every action that changes a module; reading a\n"
    "                  counter still writes its latch register\n"
    "  --exclusive     on the controller's own SDK: no other program uses the\n"
    "                  modules (required there: calls of two processes are not\n"
    "                  serialised)\n"
    "  --rate N        live updates a second, 1 to 50 (default 20; or 10Hz)\n"
    "  --allow-remote  listen on a non-loopback address: read-only, and the\n"
    "                  credentials travel in clear; prefer a tunnel (docs/panel.md)\n"
    "  --allow-remote-writes  with --allow-remote: allow actions too\n"
    "A link opens the panel once, within 5 minutes; at a terminal n and Enter\n"
    "print another. Ctrl-C (or SIGTERM, SIGHUP) ends it, a session saved.\n"
    "docs/panel.md describes the page and its JSON API.";

} // namespace kovctl::serve
