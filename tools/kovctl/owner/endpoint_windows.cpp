// The channel on Windows: a named pipe per session (its name a hash of the
// user's SID and the session's full path), made with a security descriptor
// that admits only the user and denies network logons; overlapped reads
// and writes, so that one thread serves every client; the start lock a
// named mutex of the user's session (Local\). A killed owner's pipe goes
// with its process: there is no stale endpoint to replace.
#include <windows.h>

#include <string>

#include "endpoint.h"
#include "pipe_security_windows.h"
#include "process_side.h"

namespace kovctl::owner {

namespace {

constexpr DWORD READ_CHUNK_BYTES = 65536;
// How long a client waits for a free instance of a busy pipe, each time.
constexpr DWORD BUSY_WAIT_MS = 2000;
constexpr int BUSY_ATTEMPTS = 30;

std::string WindowsError(DWORD code) {
    char *text = nullptr;
    const DWORD size = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = size != 0 && text != nullptr ? std::string(text, size) : std::string{};
    if (text != nullptr) {
        (void)LocalFree(text);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return (message.empty() ? std::string{"error"} : message) + " (Windows error " +
           std::to_string(code) + ")";
}

// Who the pipe's name belongs to: the SID, else the user's name.
std::string UserKey() {
    std::string who = UserSid();
    if (who.empty()) {
        char name[256] = {};
        DWORD size = sizeof name;
        if (GetUserNameA(name, &size) != 0) {
            who = name;
        }
    }
    return who;
}

class PipeStream : public Stream {
  public:
    explicit PipeStream(HANDLE pipe) : pipe_(pipe) {
        readDone_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        writeDone_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~PipeStream() override {
        // Pending operations end before their buffers do; this thread
        // started them, so CancelIo (XP's) reaches them.
        if (readPending_ || writePending_) {
            (void)CancelIo(pipe_);
            DWORD size = 0;
            if (readPending_) {
                (void)GetOverlappedResult(pipe_, &readDone_, &size, TRUE);
            }
            if (writePending_) {
                (void)GetOverlappedResult(pipe_, &writeDone_, &size, TRUE);
            }
        }
        (void)CloseHandle(pipe_);
        (void)CloseHandle(readDone_.hEvent);
        (void)CloseHandle(writeDone_.hEvent);
    }

    // What a wait for this stream waits on: its read, and its write while
    // one is under way.
    HANDLE ReadEvent() const { return readPending_ ? readDone_.hEvent : nullptr; }
    HANDLE WriteEvent() const { return writePending_ ? writeDone_.hEvent : nullptr; }
    bool Idle() const { return !readPending_ && !broken_; }

    bool Receive(std::string &in, int timeoutMs) override {
        DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        while (!broken_) {
            if (!readPending_) {
                DWORD got = 0;
                if (ReadFile(pipe_, buffer_, sizeof buffer_, &got, &readDone_) != 0) {
                    // Done at once (the event is set too): the result is
                    // taken below, as for one that waited.
                    readPending_ = true;
                    wait = 0;
                } else if (GetLastError() == ERROR_IO_PENDING) {
                    readPending_ = true;
                } else {
                    broken_ = true;
                    break;
                }
            }
            if (WaitForSingleObject(readDone_.hEvent, wait) != WAIT_OBJECT_0) {
                return true;
            }
            DWORD got = 0;
            readPending_ = false;
            if (GetOverlappedResult(pipe_, &readDone_, &got, FALSE) == 0) {
                broken_ = true;
                break;
            }
            in.append(buffer_, got);
            wait = 0;
        }
        return false;
    }

    bool SendSome(std::string &out) override {
        for (;;) {
            if (broken_) {
                return false;
            }
            if (writePending_) {
                if (WaitForSingleObject(writeDone_.hEvent, 0) != WAIT_OBJECT_0) {
                    return true;
                }
                DWORD put = 0;
                writePending_ = false;
                if (GetOverlappedResult(pipe_, &writeDone_, &put, FALSE) == 0) {
                    broken_ = true;
                    return false;
                }
                writing_.clear();
            }
            if (out.empty()) {
                return true;
            }
            writing_.swap(out);
            out.clear();
            if (WriteFile(pipe_, writing_.data(), static_cast<DWORD>(writing_.size()), nullptr,
                          &writeDone_) != 0 ||
                GetLastError() == ERROR_IO_PENDING) {
                // Its result is taken as for one that waited.
                writePending_ = true;
                continue;
            }
            broken_ = true;
            return false;
        }
    }

    bool SendAll(std::string &out, int patienceMs) override {
        const DWORD wait = patienceMs < 0 ? INFINITE : static_cast<DWORD>(patienceMs);
        for (;;) {
            if (!SendSome(out)) {
                return false;
            }
            if (!writePending_ && out.empty()) {
                return true;
            }
            if (WaitForSingleObject(writeDone_.hEvent, wait) != WAIT_OBJECT_0) {
                return false;
            }
        }
    }

    Ready Wait(int timeoutMs, bool watchInput) override {
        Ready ready;
        if (!readPending_ && !broken_) {
            // The next read starts in Receive; until then there is news.
            ready.stream = true;
            return ready;
        }
        // Standard input here is a console or a pipe, neither of which an
        // overlapped wait takes: when the owner wants it, it is read at
        // once (a read that waits for the next line typed).
        const DWORD wait = watchInput || timeoutMs == 0 ? 0
                           : timeoutMs < 0              ? INFINITE
                                                        : static_cast<DWORD>(timeoutMs);
        ready.stream = broken_ || WaitForSingleObject(readDone_.hEvent, wait) == WAIT_OBJECT_0;
        ready.input = watchInput;
        return ready;
    }

  private:
    HANDLE pipe_;
    OVERLAPPED readDone_{};
    OVERLAPPED writeDone_{};
    bool readPending_ = false;
    bool writePending_ = false;
    bool broken_ = false;
    char buffer_[READ_CHUNK_BYTES] = {};
    std::string writing_;
};

class PipeListener : public Listener {
  public:
    PipeListener(std::string name, std::string security)
        : name_(std::move(name)), security_(std::move(security)) {
        connected_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~PipeListener() override {
        Shut();
        (void)CloseHandle(connected_.hEvent);
    }

    // A new instance, waiting for its client; false, and why in error.
    bool Offer(bool first, std::string &error) {
        pipe_ = CreateOwnerPipe(name_, security_, first, error);
        if (pipe_ == INVALID_HANDLE_VALUE) {
            if (first && GetLastError() == ERROR_ACCESS_DENIED) {
                error = "the pipe " + name_ +
                        " is held by another process; no owner of this "
                        "user's listens there";
            }
            return false;
        }
        (void)ResetEvent(connected_.hEvent);
        ready_ = false;
        if (ConnectNamedPipe(pipe_, &connected_) == 0) {
            const DWORD why = GetLastError();
            if (why == ERROR_PIPE_CONNECTED) {
                ready_ = true;
            } else if (why != ERROR_IO_PENDING) {
                error = "cannot listen on " + name_ + ": " + WindowsError(why);
                (void)CloseHandle(pipe_);
                pipe_ = INVALID_HANDLE_VALUE;
                return false;
            }
        } else {
            ready_ = true;
        }
        return true;
    }

    void Wait(const std::vector<Stream *> &streams, const std::vector<bool> &writing,
              bool accepting, int timeoutMs) override {
        std::vector<HANDLE> events;
        bool now = false;
        if (accepting && pipe_ != INVALID_HANDLE_VALUE) {
            now = ready_;
            events.push_back(connected_.hEvent);
        }
        for (std::size_t n = 0; n < streams.size(); ++n) {
            auto *stream = static_cast<PipeStream *>(streams[n]);
            if (stream->Idle()) {
                now = true; // no read under way yet: the next look starts one
            }
            if (HANDLE read = stream->ReadEvent()) {
                events.push_back(read);
            }
            if (HANDLE write = stream->WriteEvent(); write != nullptr && writing[n]) {
                events.push_back(write);
            }
        }
        DWORD wait = now || timeoutMs == 0 ? 0
                     : timeoutMs < 0       ? INFINITE
                                           : static_cast<DWORD>(timeoutMs);
        if (events.size() > MAXIMUM_WAIT_OBJECTS) {
            // More than one wait can hold: the rest are looked at soon.
            events.resize(MAXIMUM_WAIT_OBJECTS);
            wait = std::min<DWORD>(wait, 10);
        }
        if (events.empty()) {
            Sleep(wait == INFINITE ? 1000 : wait);
            return;
        }
        (void)WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, wait);
    }

    std::unique_ptr<Stream> Accept(bool &refused) override {
        refused = false;
        if (pipe_ == INVALID_HANDLE_VALUE) {
            return nullptr;
        }
        if (!ready_) {
            DWORD size = 0;
            if (WaitForSingleObject(connected_.hEvent, 0) != WAIT_OBJECT_0) {
                return nullptr;
            }
            if (GetOverlappedResult(pipe_, &connected_, &size, FALSE) == 0) {
                // The client left before it was taken: that instance goes.
                (void)CloseHandle(pipe_);
                pipe_ = INVALID_HANDLE_VALUE;
                std::string error;
                (void)Offer(false, error);
                return nullptr;
            }
        }
        auto stream = std::make_unique<PipeStream>(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
        // The next client finds the next instance (one that finds none
        // waits for it: WaitNamedPipe).
        std::string error;
        (void)Offer(false, error);
        return stream;
    }

    std::string EndRequested() override { return {}; }

    void Close() override { Shut(); }

  private:
    void Shut() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            (void)CancelIo(pipe_);
            DWORD size = 0;
            if (!ready_) {
                (void)GetOverlappedResult(pipe_, &connected_, &size, TRUE);
            }
            (void)CloseHandle(pipe_);
            pipe_ = INVALID_HANDLE_VALUE;
        }
    }

    std::string name_;
    std::string security_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    OVERLAPPED connected_{};
    bool ready_ = false;
};

} // namespace

bool LocateKey(Endpoint &endpoint, std::string &error) {
    const std::string user = UserKey();
    if (user.empty()) {
        error = "cannot tell which user this is: no owner's pipe can be named";
        return false;
    }
    char folder[MAX_PATH + 1] = {};
    const DWORD local = GetEnvironmentVariableA("LOCALAPPDATA", folder, sizeof folder);
    std::string base;
    if (local > 0 && local < sizeof folder) {
        base = folder;
    } else {
        const DWORD temporary = GetTempPathA(sizeof folder, folder);
        if (temporary == 0 || temporary >= sizeof folder) {
            error = "cannot tell the user's folder for the owner's log";
            return false;
        }
        base = folder;
    }
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) {
        base.pop_back();
    }
    endpoint.folder = base + "\\kovctl";
    if (CreateDirectoryA(endpoint.folder.c_str(), nullptr) == 0 &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "cannot make " + endpoint.folder + ": " + WindowsError(GetLastError());
        return false;
    }
    const std::string hash = HashName(user + "|" + endpoint.key);
    endpoint.socket = OwnerPipeName(user, endpoint.key);
    endpoint.log = endpoint.folder + "\\" + hash + ".log";
    endpoint.startLock = "Local\\kovctl-start-" + hash;
    return true;
}

Reach Connect(const Endpoint &endpoint, std::unique_ptr<Stream> &stream, std::string &error) {
    stream.reset();
    for (int attempt = 0; attempt < BUSY_ATTEMPTS; ++attempt) {
        // Identification only: a process that took the name cannot act as
        // this user.
        HANDLE pipe = CreateFileA(
            endpoint.socket.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            // A pipe of another user's under this name is not an owner of
            // this user's (one whose owner the system does not say passes:
            // wine keeps no owner for some objects).
            const std::string owner = OwnerOf(pipe);
            if (!owner.empty() && owner != UserSid()) {
                (void)CloseHandle(pipe);
                error = "the pipe " + endpoint.socket + " belongs to another user (" + owner +
                        "): no owner of this user's listens there";
                return Reach::REFUSED;
            }
            stream = std::make_unique<PipeStream>(pipe);
            return Reach::CONNECTED;
        }
        const DWORD why = GetLastError();
        if (why == ERROR_FILE_NOT_FOUND) {
            return Reach::NONE;
        }
        if (why != ERROR_PIPE_BUSY) {
            error = "cannot connect to " + endpoint.socket + ": " + WindowsError(why);
            return Reach::REFUSED;
        }
        // Every instance taken: the owner offers the next one as soon as
        // it has taken the last client.
        if (WaitNamedPipeA(endpoint.socket.c_str(), BUSY_WAIT_MS) == 0 &&
            GetLastError() == ERROR_FILE_NOT_FOUND) {
            return Reach::NONE;
        }
    }
    error = endpoint.title + " at " + endpoint.socket + " is busy";
    return Reach::REFUSED;
}

bool StartLock::Take(const Endpoint &endpoint, std::string &error) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, endpoint.startLock.c_str());
    if (mutex == nullptr) {
        error = "cannot make the lock " + endpoint.startLock + ": " + WindowsError(GetLastError());
        return false;
    }
    // A client that died holding it left it abandoned: taken all the same.
    const DWORD got = WaitForSingleObject(mutex, INFINITE);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
        error = "cannot take the lock " + endpoint.startLock + ": " + WindowsError(GetLastError());
        (void)CloseHandle(mutex);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    return true;
}

void StartLock::Drop() {
    if (handle_ != NONE) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the shared header keeps it as an integer
        auto *mutex = reinterpret_cast<HANDLE>(handle_);
        (void)ReleaseMutex(mutex);
        (void)CloseHandle(mutex);
        handle_ = NONE;
    }
}

std::unique_ptr<Listener> Listen(const Endpoint &endpoint, std::string &error) {
    const std::string user = UserSid();
    if (user.empty()) {
        error = "cannot tell this user's SID: no pipe of the user's alone can be made";
        return nullptr;
    }
    // Owned by the user too (an administrator's objects are otherwise the
    // Administrators group's), so that a client can tell it is the user's.
    auto listener =
        std::make_unique<PipeListener>(endpoint.socket, "O:" + user + OwnerPipeSecurity(user));
    if (!listener->Offer(true, error)) {
        return nullptr;
    }
    return listener;
}

bool CatchEndSignals(std::string & /*error*/) {
    // A detached owner has no console: its ends are owner end, the idle
    // time and the system's (a kill), none of which it could catch.
    return true;
}

} // namespace kovctl::owner
