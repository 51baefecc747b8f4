// The HTTP server of kovctl serve: one thread, Boost.Beast over Asio. It
// reads each request within fixed limits, lets the access policy judge it,
// exchanges a link's one-time code for a tab's credential, serves the
// page's files, hands /api/ to the panel, moves the simulated clock in
// short slices and pushes the live values to every open event stream at a
// fixed rate. Connections that have shown no credential live on a short
// deadline in a pool of their own, so that they cannot crowd out the ones
// that have.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "access.h"
#include "panel.h"

namespace kovctl::serve {

struct ServerLimits {
    size_t headerBytes = size_t{8} * 1024;
    size_t bodyBytes = size_t{16} * 1024;
    unsigned connections = 64;
    // Of those, the most without a credential; at this many the oldest is
    // dropped for a new one. The rest are kept for connections that have
    // shown one (event streams among them).
    unsigned unauthenticated = 32;
    unsigned eventStreams = 16;
    // For a whole request, from its first byte or the last answer: before
    // a credential was shown, and after.
    unsigned unauthenticatedSeconds = 3;
    unsigned readSeconds = 10;
    unsigned updatesPerSecond = 20;
};

class HttpServer {
  public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds address:port (port 0: one the system picks). False with error
    // set when it cannot.
    bool Bind(const std::string &address, uint16_t port, std::string &error);
    uint16_t Port() const;
    // Serves until interrupted (Ctrl-C, or the process is told to end).
    // With keys, a line "n" on standard input prints a new link on out.
    void Run(const ServerLimits &limits, AccessPolicy &policy, Panel &panel, std::ostream &out,
             bool keys);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

} // namespace kovctl::serve
