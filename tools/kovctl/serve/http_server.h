// The HTTP server of kovctl serve: one thread, Boost.Beast over Asio. It
// reads each request within fixed limits, lets the access policy judge it,
// serves the page's files, hands /api/ to the panel and pushes the live
// values to every open event stream at a fixed rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "access.h"
#include "panel.h"

namespace kovctl::serve {

struct ServerLimits {
    size_t headerBytes = size_t{8} * 1024;
    size_t bodyBytes = size_t{16} * 1024;
    unsigned connections = 64;
    unsigned eventStreams = 16;
    unsigned readSeconds = 10; // for a whole request, from its first byte or the last answer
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
    void Run(const ServerLimits &limits, const AccessPolicy &policy, Panel &panel);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

} // namespace kovctl::serve
