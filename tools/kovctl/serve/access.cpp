#include "access.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
// RtlGenRandom, exported by ADVAPI32 under this name since Windows XP.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);
#else
#include <sys/random.h>

#include <cerrno>
#endif

namespace kovctl::serve {

namespace {

constexpr size_t TOKEN_BYTES = 16;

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

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The credential of "Bearer CREDENTIAL"; the scheme's name is
// case-insensitive.
std::string_view BearerCredential(std::string_view authorization) {
    authorization = Trim(authorization);
    const size_t space = authorization.find_first_of(" \t");
    if (space == std::string_view::npos ||
        !EqualsIgnoringCase(authorization.substr(0, space), "Bearer")) {
        return {};
    }
    return Trim(authorization.substr(space));
}

// The media type of a Content-Type value, without its parameters.
std::string_view MediaType(std::string_view contentType) {
    return Trim(contentType.substr(0, contentType.find(';')));
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool SecretsMatch(std::string_view secret, std::string_view candidate) {
    if (candidate.size() != secret.size() || secret.empty()) {
        return false;
    }
    unsigned difference = 0;
    for (size_t i = 0; i < secret.size(); ++i) {
        difference |= static_cast<unsigned>(static_cast<unsigned char>(candidate[i]) ^
                                            static_cast<unsigned char>(secret[i]));
    }
    return difference == 0;
}

std::string MakeToken() {
    std::array<unsigned char, TOKEN_BYTES> bytes{};
#if defined(_WIN32)
    if (SystemFunction036(bytes.data(), static_cast<ULONG>(bytes.size())) == FALSE) {
        return {};
    }
#else
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno != EINTR) {
            return {};
        }
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
#endif
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += DIGITS[byte >> 4U];
        token += DIGITS[byte & 0xFU];
    }
    return token;
}

bool IsLoopbackAddress(std::string_view address) {
    return address == "localhost" || address == "::1" || address == "[::1]" ||
           StartsWith(address, "127.");
}

AccessPolicy::AccessPolicy(std::string token, std::vector<std::string> hosts,
                           std::vector<std::string> links)
    : token_(std::move(token)), hosts_(std::move(hosts)), links_(std::move(links)) {}

bool AccessPolicy::HostAllowed(std::string_view host) const {
    if (host.empty()) {
        return false;
    }
    if (hosts_.empty()) {
        return true;
    }
    return std::any_of(hosts_.begin(), hosts_.end(),
                       [&](const std::string &name) { return EqualsIgnoringCase(name, host); });
}

bool AccessPolicy::Known(std::string_view credential) const {
    // Every one compared, so that the time taken does not tell which matched.
    bool found = SecretsMatch(token_, credential);
    for (const std::string &tab : credentials_) {
        found = SecretsMatch(tab, credential) || found;
    }
    return found;
}

Verdict AccessPolicy::Check(const RequestHeaders &request) const {
    if (!HostAllowed(request.host)) {
        return {421, "this server answers only to the address it printed at start (Host header)",
                false};
    }
    const bool changing = request.method != "GET" && request.method != "HEAD";
    const std::string_view path = TargetPath(request.target);
    const bool api = StartsWith(path, "/api/");
    if (!request.origin.empty() &&
        !EqualsIgnoringCase(request.origin, "http://" + std::string{request.host})) {
        return {403, "requests from another origin are refused", false};
    }
    if ((changing || api) && (EqualsIgnoringCase(request.secFetchSite, "cross-site") ||
                              EqualsIgnoringCase(request.secFetchSite, "same-site"))) {
        return {403, "requests from another site are refused", false};
    }
    Verdict verdict;
    verdict.authenticated = Known(BearerCredential(request.authorization));
    if (api && path != EXCHANGE_PATH && !verdict.authenticated) {
        return {401,
                "the credential is missing or wrong: open a new link (kovctl serve --link, or "
                "n at serve's terminal), or send the token of serve --token-file as "
                "Authorization: Bearer TOKEN",
                false};
    }
    if (changing && !EqualsIgnoringCase(MediaType(request.contentType), "application/json")) {
        return {415, "a request that changes anything must send Content-Type: application/json",
                false};
    }
    return verdict;
}

std::vector<std::string> AccessPolicy::NewLinks() {
    const auto now = std::chrono::steady_clock::now();
    while (!codes_.empty() && (codes_.front().expires <= now || codes_.size() >= CODES)) {
        codes_.pop_front();
    }
    const std::string code = MakeToken();
    std::vector<std::string> links;
    if (code.empty()) {
        return links;
    }
    codes_.push_back({code, now + CODE_LIFETIME});
    for (const std::string &link : links_) {
        std::string url = link;
        url += "?code=";
        url += code;
        links.push_back(std::move(url));
    }
    return links;
}

CodeState AccessPolicy::Code(std::string_view code) const {
    const auto now = std::chrono::steady_clock::now();
    const bool good = std::any_of(codes_.begin(), codes_.end(), [&](const OneTime &one) {
        return one.expires > now && SecretsMatch(one.code, code);
    });
    return good ? CodeState::GOOD : CodeState::SPENT;
}

std::string AccessPolicy::Exchange(std::string_view code) {
    const auto now = std::chrono::steady_clock::now();
    const auto found = std::find_if(codes_.begin(), codes_.end(), [&](const OneTime &one) {
        return SecretsMatch(one.code, code);
    });
    if (found == codes_.end()) {
        return {};
    }
    const bool good = found->expires > now;
    codes_.erase(found);
    std::string credential = good ? MakeToken() : std::string{};
    if (!credential.empty()) {
        if (credentials_.size() >= CREDENTIALS) {
            credentials_.pop_front();
        }
        credentials_.push_back(credential);
    }
    return credential;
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
            return PercentDecode(pair.substr(name.size() + 1));
        }
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    }
    return {};
}

} // namespace kovctl::serve
