// Where a session's owner listens, and the channel's two ends: the seam
// between the owner's and the client's logic (server.cpp, client.cpp) and
// the platform's. On Linux (endpoint_posix.cpp) a Unix-domain socket in a
// folder of the user's own (mode 0700); on Windows (endpoint_windows.cpp) a
// named pipe that admits only the user. Either is named by a hash of the
// session file's full path, so that every invocation naming the file, from
// any folder, meets the same owner; beside it lie the owner's log and the
// lock that lets one client at a time start an owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kovctl::owner {

struct Endpoint {
    std::string key;       // the session file's full path (or the owner's name)
    std::string title;     // "the owner of FILE" (as named) or "the owner NAME"
    std::string option;    // what names it on kovctl's command line
    std::string ownerName; // empty for a session's owner
    std::string folder;    // the user's own folder
    std::string socket;    // the owner's socket (Windows: its pipe)
    std::string log;       // the owner's messages
    std::string startLock; // held while a client looks for or starts an owner
};

// The endpoint of session (a file; its folder need not exist). False, and
// why in error, when the user's folder cannot be used safely.
bool LocateEndpoint(const std::string &session, Endpoint &endpoint, std::string &error);
// The endpoint of the owner named name (kovctl --owner NAME).
bool LocateNamedEndpoint(const std::string &name, Endpoint &endpoint, std::string &error);
// Where the user's folder lies (platform part of the two above).
bool LocateKey(Endpoint &endpoint, std::string &error);

// One connected end of the channel: a client's at the owner, or the
// owner's at a client.
class Stream {
  public:
    Stream() = default;
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    virtual ~Stream() = default;
    // Appends what has arrived to in, waiting up to timeoutMs for the first
    // bytes (0: not at all; -1: until some come). False once the peer is
    // gone (what came before its end is appended).
    virtual bool Receive(std::string &in, int timeoutMs) = 0;
    // Sends what goes without waiting and erases it from out; false once
    // the peer is gone.
    virtual bool SendSome(std::string &out) = 0;
    // Sends all of out, waiting up to patienceMs for room (-1: as long as
    // it takes); false when the peer is gone or the time is up.
    virtual bool SendAll(std::string &out, int patienceMs) = 0;
    // A client's wait, up to timeoutMs (-1: without end), for bytes or the
    // end of this stream, or with watchInput for its standard input too.
    struct Ready {
        bool stream = false;
        bool input = false;
    };
    virtual Ready Wait(int timeoutMs, bool watchInput) = 0;
};

enum class Reach { CONNECTED, NONE, STALE, REFUSED };
// Connects to the owner: CONNECTED (stream set), NONE (no owner listens),
// STALE (a socket nobody listens on: a killed owner's) or REFUSED (why in
// error).
Reach Connect(const Endpoint &endpoint, std::unique_ptr<Stream> &stream, std::string &error);

// Held while a client looks for an owner or starts one, so that one client
// at a time starts one; let go when dropped.
class StartLock {
  public:
    StartLock() = default;
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;
    ~StartLock() { Drop(); }
    // Takes it, waiting for another client that holds it; false, and why
    // in error, when it cannot be made.
    bool Take(const Endpoint &endpoint, std::string &error);
    void Drop();
    bool Held() const { return handle_ != NONE; }
    std::intptr_t Handle() const { return handle_; }

  private:
    static constexpr std::intptr_t NONE = -1;
    std::intptr_t handle_ = NONE;
};

// The owner's listening end, and what else may end its wait.
class Listener {
  public:
    Listener() = default;
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    virtual ~Listener() = default;
    // Waits up to timeoutMs (-1: without end) for a client to connect, bytes
    // or the end of one of streams, room to write on those of them marked
    // in writing, or an end the system asks for. With accepting false, no
    // new client is waited for.
    virtual void Wait(const std::vector<Stream *> &streams, const std::vector<bool> &writing,
                      bool accepting, int timeoutMs) = 0;
    // A client that connected since the last call, or nothing; refused is
    // set for one of another user that was turned away.
    virtual std::unique_ptr<Stream> Accept(bool &refused) = 0;
    // Why the system asks this process to end (a signal), once; else empty.
    virtual std::string EndRequested() = 0;
    // Stops listening: no client finds this owner any more.
    virtual void Close() = 0;
};

// The owner's listener, replacing a stale endpoint (the caller is the owner
// a client started while holding the start lock); nothing, and why in
// error, when it cannot listen.
std::unique_ptr<Listener> Listen(const Endpoint &endpoint, std::string &error);

// A 64-bit FNV-1a hash in 16 hex digits: names stay short and fixed.
std::string HashName(const std::string &text);

} // namespace kovctl::owner
