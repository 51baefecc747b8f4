// Where a session's owner listens, and the channel's two ends. On Linux: a
// Unix-domain socket in a folder of the user's own (mode 0700), named by a
// hash of the session file's full path, so that every invocation naming the
// file, from any folder, meets the same owner; beside it the owner's log and
// the lock that lets one client at a time start an owner.
#pragma once

#include <cstdint>
#include <string>

namespace kovctl::owner {

struct Endpoint {
    std::string key;       // the session file's full path (or the owner's name)
    std::string title;     // "the owner of FILE" (as named) or "the owner NAME"
    std::string option;    // what names it on kovctl's command line
    std::string ownerName; // empty for a session's owner
    std::string folder;    // the user's own folder
    std::string socket;    // the owner's socket
    std::string log;       // the owner's messages
    std::string startLock; // held while a client looks for or starts an owner
};

// The endpoint of session (a file; its folder need not exist). False, and
// why in error, when the user's folder cannot be used safely.
bool LocateEndpoint(const std::string &session, Endpoint &endpoint, std::string &error);
// The endpoint of the owner named name (kovctl --owner NAME).
bool LocateNamedEndpoint(const std::string &name, Endpoint &endpoint, std::string &error);

enum class Reach { CONNECTED, NONE, STALE, REFUSED };
// Connects to the owner: CONNECTED (fd set), NONE (no socket), STALE (a
// socket nobody listens on: a killed owner's) or REFUSED (why in error).
Reach Connect(const Endpoint &endpoint, int &fd, std::string &error);

// Takes the start lock, waiting for another client that holds it; -1 and
// why in error when it cannot be made.
int TakeStartLock(const Endpoint &endpoint, std::string &error);
void DropStartLock(int lock);

// The owner's listening socket, replacing a stale one (the caller holds the
// start lock); -1 and why in error.
int Listen(const Endpoint &endpoint, std::string &error);
// Whether the peer of a connected socket runs as this process's user.
bool PeerIsUs(int fd);

// A 64-bit FNV-1a hash in 16 hex digits: names stay short and fixed.
std::string HashName(const std::string &text);

} // namespace kovctl::owner
