// Who may use the panel: the API token scripts send, the one-time codes of
// the printed links that a page exchanges for its tab's own credential,
// and the Host and Origin headers that keep other pages in the same
// browser (and DNS rebinding) away. Nothing rides in a cookie: cookies go
// to every server of the host, whatever its port. Plain strings in, a
// verdict out; the HTTP code is in http_server.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kovctl::serve {

// 128 random bits as 32 hexadecimal digits, from the operating system's
// generator; empty when it gives none.
std::string MakeToken();

// Whether address is a loopback address (127.0.0.0/8, ::1 or [::1]) or
// "localhost".
bool IsLoopbackAddress(std::string_view address);

struct RequestHeaders {
    std::string_view method;
    std::string_view target; // path and query
    std::string_view host;
    std::string_view origin;        // empty when absent
    std::string_view authorization; // "Bearer CREDENTIAL"
    std::string_view secFetchSite;  // empty when absent
    std::string_view contentType;
};

struct Verdict {
    unsigned status = 200; // 200: go on; anything else: refuse with message
    std::string message;
    bool authenticated = false; // a valid credential came with it
};

// What a one-time code is good for.
enum class CodeState { GOOD, SPENT };

class AccessPolicy {
  public:
    // How long a printed code stays good, and how many are good at once.
    static constexpr std::chrono::minutes CODE_LIFETIME{5};
    static constexpr size_t CODES = 16;
    // Tabs that hold a credential at once; a new one ends the oldest's.
    static constexpr size_t CREDENTIALS = 64;

    // hosts: the Host header values that name this server, e.g.
    // "127.0.0.1:8080"; an empty list accepts any Host (remote serving,
    // where the machine's names are not known). links: the addresses
    // printed with a code, e.g. "http://127.0.0.1:8080/".
    AccessPolicy(std::string token, std::vector<std::string> hosts, std::vector<std::string> links);

    // Host, Origin and fetch metadata for every request; a credential for
    // /api/ but the exchange of a code.
    Verdict Check(const RequestHeaders &request) const;
    // A new one-time code, and each link with it.
    std::vector<std::string> NewLinks();
    CodeState Code(std::string_view code) const;
    // Spends a good code for a new credential; empty when the code is not good.
    std::string Exchange(std::string_view code);
    const std::string &Token() const { return token_; }

  private:
    struct OneTime {
        std::string code;
        std::chrono::steady_clock::time_point expires;
    };

    bool HostAllowed(std::string_view host) const;
    bool Known(std::string_view credential) const;

    std::string token_;
    std::vector<std::string> hosts_;
    std::vector<std::string> links_;
    std::deque<OneTime> codes_;
    std::deque<std::string> credentials_;
};

// The path at which a page exchanges its code.
inline constexpr std::string_view EXCHANGE_PATH = "/api/session";

// Whether two strings match, compared whatever the first difference, so
// that the time taken tells nothing of how much of a guess was right.
bool SecretsMatch(std::string_view secret, std::string_view candidate);
// ASCII case-insensitive equality, as HTTP compares names and tokens.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The value of name in a query string ("a=1&code=x"), percent-decoded;
// empty when absent.
std::string QueryValue(std::string_view target, std::string_view name);
// The target without its query.
std::string_view TargetPath(std::string_view target);

} // namespace kovctl::serve
