// Who may use the panel: the access token, the Host and Origin headers that
// keep other pages in the same browser (and DNS rebinding) away, and the
// session cookie that carries the token after the first visit. Plain
// strings in, a verdict out; the HTTP code is in http_server.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovctl::serve {

// 128 random bits as 32 hexadecimal digits, from the system's generator.
std::string MakeToken();

// Whether address is a loopback address (127.0.0.0/8, ::1) or "localhost".
bool IsLoopbackAddress(std::string_view address);

struct RequestHeaders {
    std::string_view method;
    std::string_view target; // path and query
    std::string_view host;
    std::string_view origin;        // empty when absent
    std::string_view cookie;        // the whole Cookie header
    std::string_view authorization; // "Bearer TOKEN"
    std::string_view secFetchSite;  // empty when absent
    std::string_view contentType;
};

struct Verdict {
    unsigned status = 200; // 200: go on; anything else: refuse with message
    std::string message;
    bool tokenFromQuery = false; // the token came as ?token=: set the cookie
};

class AccessPolicy {
  public:
    // hosts: the Host header values that name this server, e.g.
    // "127.0.0.1:8080"; an empty list accepts any Host (remote serving,
    // where the machine's names are not known).
    AccessPolicy(std::string token, uint16_t port, std::vector<std::string> hosts);

    Verdict Check(const RequestHeaders &request) const;
    // "kov_token_PORT=...; ..." for Set-Cookie.
    std::string CookieHeader() const;
    const std::string &Token() const { return token_; }

  private:
    bool HostAllowed(std::string_view host) const;
    bool TokenMatches(std::string_view candidate) const;

    std::string token_;
    std::string cookieName_;
    std::vector<std::string> hosts_;
};

// The value of name in a query string ("a=1&token=x"), percent-decoded;
// empty when absent.
std::string QueryValue(std::string_view target, std::string_view name);
// The target without its query.
std::string_view TargetPath(std::string_view target);

} // namespace kovctl::serve
