/*
 * Decides whether an HTTP request may go on, from its headers and target alone. Check runs its
 * tests in a fixed order, Host, Origin, fetch metadata, token, then content type, and the first
 * that fails sets the status and message. The token may come in the query, a cookie or a bearer
 * header; helpers cut it out of each, and one comparison judges them all. The policy's methods
 * only read the token, cookie name and host list that the constructor set.
 */
#include "access.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
// RtlGenRandom, exported by ADVAPI32 under this name since Windows XP.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);
#else
#include <random>
#endif

namespace kovctl::serve {

namespace {

constexpr size_t TOKEN_BYTES = 16;

// substr stops at the end of text, so a text shorter than prefix compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A literal plus must come as %2B, since '+' turns into a blank. An escape that is cut short or
// has a non-hexadecimal digit is kept as it stands: "%4" and "%zz" come out unchanged.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of name in "a=1; b=2".
std::string_view CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        // Requiring '=' right after the name keeps longer names from matching: a search for
        // kov_token_80 passes over kov_token_8080=x.
        if (pair.size() > name.size() && StartsWith(pair, name) && pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        // Without the npos case, end + 1 would wrap to 0 and the same header would be searched
        // forever.
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    }
    return {};
}

} // namespace

std::string MakeToken() {
    std::array<unsigned char, TOKEN_BYTES> bytes{};
#if defined(_WIN32)
    // On failure the token is empty, and TokenMatches accepts nothing against an empty token, so
    // every request is refused.
    if (SystemFunction036(bytes.data(), static_cast<ULONG>(bytes.size())) == FALSE) {
        return {};
    }
#else
    std::random_device device; // getrandom() or /dev/urandom in libstdc++
    std::generate(bytes.begin(), bytes.end(),
                  [&device] { return static_cast<unsigned char>(device() & 0xFFu); });
#endif
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        // High half first: 0xAF becomes "af".
        token += DIGITS[byte >> 4U];
        token += DIGITS[byte & 0xFU];
    }
    return token;
}

bool IsLoopbackAddress(std::string_view address) {
    return address == "localhost" || address == "::1" || address == "[::1]" ||
           StartsWith(address, "127.");
}

// Browsers send a host's cookies to all its ports, so the port in the name keeps two servers on
// one host from overwriting each other's cookie.
AccessPolicy::AccessPolicy(std::string token, uint16_t port, std::vector<std::string> hosts)
    : token_(std::move(token)), cookieName_("kov_token_" + std::to_string(port)),
      hosts_(std::move(hosts)) {}

std::string AccessPolicy::CookieHeader() const {
    return cookieName_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

bool AccessPolicy::HostAllowed(std::string_view host) const {
    if (host.empty()) {
        return false;
    }
    // An empty list accepts any Host that is present; otherwise the match is exact, port and
    // letter case included.
    if (hosts_.empty()) {
        return true;
    }
    return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

// Compares every character whatever the first difference, so the time
// taken tells nothing of how much of a guess was right.
bool AccessPolicy::TokenMatches(std::string_view candidate) const {
    // Equal lengths also keep candidate[i] in range below.
    if (candidate.size() != token_.size() || token_.empty()) {
        return false;
    }
    unsigned difference = 0;
    for (size_t i = 0; i < token_.size(); ++i) {
        // A differing bit, once set, stays set: 'a' ^ 'c' leaves 2, whatever follows.
        difference |= static_cast<unsigned>(static_cast<unsigned char>(candidate[i]) ^
                                            static_cast<unsigned char>(token_[i]));
    }
    return difference == 0;
}

Verdict AccessPolicy::Check(const RequestHeaders &request) const {
    if (!HostAllowed(request.host)) {
        return {421, "this server answers only to the address it printed at start (Host header)",
                false};
    }
    const bool changing = request.method != "GET" && request.method != "HEAD";
    const bool api = StartsWith(TargetPath(request.target), "/api/");
    if (!request.origin.empty() && request.origin != "http://" + std::string{request.host}) {
        return {403, "requests from another origin are refused", false};
    }
    // A plain page GET from another site is let through here, so a link elsewhere can still open
    // the panel, but it needs the token like the rest.
    if ((changing || api) &&
        (request.secFetchSite == "cross-site" || request.secFetchSite == "same-site")) {
        return {403, "requests from another site are refused", false};
    }
    Verdict verdict;
    const std::string fromQuery = QueryValue(request.target, "token");
    std::string_view bearer;
    if (StartsWith(request.authorization, "Bearer ")) {
        bearer = request.authorization.substr(7);
    }
    // The query is tried first, so the flag is set even when the cookie would have matched too.
    if (TokenMatches(fromQuery)) {
        verdict.tokenFromQuery = true;
    } else if (!TokenMatches(CookieValue(request.cookie, cookieName_)) && !TokenMatches(bearer)) {
        return {401, "the access token is missing or wrong: open the URL kovctl serve printed",
                false};
    }
    // A prefix test, so that "application/json; charset=utf-8" passes. HTML forms cannot send this
    // type.
    if (changing && !StartsWith(request.contentType, "application/json")) {
        return {415, "a request that changes anything must send Content-Type: application/json",
                false};
    }
    return verdict;
}

std::string_view TargetPath(std::string_view target) {
    return target.substr(0, target.find('?'));
}

std::string QueryValue(std::string_view target, std::string_view name) {
    const size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return {};
    }
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        if (pair.size() > name.size() && StartsWith(pair, name) && pair[name.size()] == '=') {
            // Decoding comes after the split at '&', so "/?token=a%26b" gives "a&b". The first
            // match wins, and an empty value looks the same as an absent one.
            return PercentDecode(pair.substr(name.size() + 1));
        }
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    }
    return {};
}

} // namespace kovctl::serve
