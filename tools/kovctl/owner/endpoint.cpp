/*
 * Turns what the user typed, a session file or an owner's name, into an Endpoint. Each function
 * fills in the key and the texts for messages and the command line, then leaves the rest to
 * LocateKey, which needs the key set first.
 */
#include <filesystem>

#include "endpoint.h"

namespace kovctl::owner {

bool LocateEndpoint(const std::string &session, Endpoint &endpoint, std::string &error) {
    std::error_code failed;
    std::filesystem::path full = std::filesystem::absolute(session, failed);
    if (failed) {
        error = "cannot tell the full path of " + session + ": " + failed.message();
        return false;
    }
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(full, failed);
    // Links and ".." are resolved so that two spellings share one key; when that fails,
    // "/a/b/../c" still becomes "/a/c" by text alone.
    endpoint.key = (failed ? full.lexically_normal() : canonical).string();
    endpoint.title = "the owner of " + session;
    endpoint.option = "--session " + session;
    return LocateKey(endpoint, error);
}

bool LocateNamedEndpoint(const std::string &name, Endpoint &endpoint, std::string &error) {
    // A name, not a path: it stands in the messages and the lock file.
    if (name.empty() || name.size() > 64 ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "-_.") != std::string::npos) {
        error = "an owner's name is 1 to 64 letters, digits, '-', '_' or '.'";
        return false;
    }
    endpoint.key = "owner " + name;
    endpoint.title = "the owner " + name;
    endpoint.option = "--owner " + name;
    endpoint.ownerName = name;
    return LocateKey(endpoint, error);
}

} // namespace kovctl::owner
