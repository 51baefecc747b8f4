// The channel on Linux: a Unix-domain socket in a folder of the user's
// own, the start lock a file locked beside it, and the signals that end an
// owner read from a descriptor among its clients'.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "endpoint.h"
#include "process_side.h"

namespace kovctl::owner {

namespace {

// Reads errno as it stands, so nothing that may change it can come between the failure and this
// call; Connect, which closes its socket first, keeps its own copy.
std::string SystemError() {
    return std::strerror(errno);
}

// The mask drops the file type: a folder's 040755 becomes "0755", four digits at most.
std::string Octal(unsigned mode) {
    char text[8];
    (void)std::snprintf(text, sizeof text, "%04o", mode & 07777U);
    return text;
}

// The folder must be a real folder of this user that nobody else may enter;
// one found otherwise (another user's, a link) is never used.
bool OwnFolder(const std::string &folder, std::string &error) {
    // A folder left by an earlier run is no failure; it must pass the same checks below as a new
    // one.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + SystemError();
        return false;
    }
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test below.
    if (lstat(folder.c_str(), &info) != 0) {
        error = "cannot look at " + folder + ": " + SystemError();
        return false;
    }
    // Any bit for group or others refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077U) != 0) {
        error = folder + " is not a folder of this user's alone (owner uid " +
                std::to_string(info.st_uid) + ", mode " + Octal(info.st_mode) +
                "): no owner's socket goes there";
        return false;
    }
    return true;
}

bool FillAddress(const std::string &path, sockaddr_un &address, std::string &error) {
    address = {};
    address.sun_family = AF_UNIX;
    // The comparison is >= because the closing NUL must fit too: with Linux's 108 bytes, a path of
    // 107 passes and one of 108 does not.
    if (path.size() >= sizeof address.sun_path) {
        error = "the owner's socket path " + path + " is longer than the system allows (" +
                std::to_string(sizeof address.sun_path - 1) + " bytes); set XDG_RUNTIME_DIR " +
                "or TMPDIR to a shorter folder";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether the peer of a connected socket runs as this process's user.
bool PeerIsUs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel recorded these credentials when the peer called connect (seen from the owner) or
    // listen (seen from a client). A failed query counts as another user.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// The signals that end the owner, blocked and read from a descriptor: no
// handler to race with, and none that a command (the panel's server sets
// its own) can replace.
int endSignals = -1;

// Serves both ends and owns its descriptor. The owner's sockets are non-blocking and a client's is
// blocking, so each transfer passes MSG_DONTWAIT and only poll ever waits.
class SocketStream : public Stream {
  public:
    explicit SocketStream(int fd) : fd_(fd) {}
    ~SocketStream() override { (void)close(fd_); }
    int Fd() const { return fd_; }

    bool Receive(std::string &in, int timeoutMs) override {
        if (timeoutMs != 0) {
            pollfd wait{fd_, POLLIN, 0};
            const int ready = poll(&wait, 1, timeoutMs);
            if (ready < 0 && errno != EINTR) {
                return false;
            }
            // A timeout or an interrupting signal is no end of the peer: the caller gets true with
            // nothing appended, perhaps before timeoutMs is over.
            if (ready <= 0) {
                return true;
            }
        }
        char buffer[65536];
        // Reads until the socket is empty: of 70000 waiting bytes one pass takes at most 65536,
        // later ones the rest, and EAGAIN then gives true. An orderly end (0 bytes) or another
        // error gives false, with in still holding what came before.
        for (;;) {
            const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                in.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    bool SendSome(std::string &out) override {
        while (!out.empty()) {
            // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE, which
            // by default ends the process.
            const ssize_t put = send(fd_, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0) {
                out.erase(0, static_cast<std::size_t>(put));
                continue;
            }
            if (put < 0 && errno == EINTR) {
                continue;
            }
            return put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }

    // patienceMs bounds each wait for room, not the whole transfer, so a slow peer that keeps
    // reading is not cut off. On false, out holds the part that was not sent.
    bool SendAll(std::string &out, int patienceMs) override {
        while (!out.empty()) {
            if (!SendSome(out)) {
                return false;
            }
            if (out.empty()) {
                break;
            }
            pollfd wait{fd_, POLLOUT, 0};
            const int ready = poll(&wait, 1, patienceMs);
            if (ready == 0 || (ready < 0 && errno != EINTR)) {
                return false;
            }
        }
        return true;
    }

    Ready Wait(int timeoutMs, bool watchInput) override {
        // The stream stands first so that a count of 1 leaves standard input out of the poll.
        std::array<pollfd, 2> wait{{{fd_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
        Ready ready;
        if (poll(wait.data(), watchInput ? 2 : 1, timeoutMs) > 0) {
            // Any event counts, POLLHUP and POLLERR included, so the peer's end wakes the caller,
            // whose next Receive then finds it.
            ready.stream = wait[0].revents != 0;
            ready.input = watchInput && wait[1].revents != 0;
        }
        return ready;
    }

  private:
    int fd_;
};

class SocketListener : public Listener {
  public:
    SocketListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~SocketListener() override { Shut(); }

    // Does not tell what woke it: EndRequested, Accept, SendSome and a Receive with timeout 0 find
    // out without blocking. writing needs an entry for each stream.
    void Wait(const std::vector<Stream *> &streams, const std::vector<bool> &writing,
              bool accepting, int timeoutMs) override {
        std::vector<pollfd> fds;
        fds.push_back({endSignals, POLLIN, 0});
        // While not accepting, POLLIN must be left out, or a client in the queue would end every
        // wait at once. After Close the descriptor is -1, which poll skips.
        fds.push_back({fd_, static_cast<short>(accepting && fd_ >= 0 ? POLLIN : 0), 0});
        for (std::size_t n = 0; n < streams.size(); ++n) {
            const short events = static_cast<short>(POLLIN | (writing[n] ? POLLOUT : 0));
            fds.push_back({static_cast<SocketStream *>(streams[n])->Fd(), events, 0});
        }
        (void)poll(fds.data(), fds.size(), timeoutMs);
    }

    std::unique_ptr<Stream> Accept(bool &refused) override {
        refused = false;
        // The listening socket is non-blocking, so with no client queued this fails at once and
        // yields nothing. SOCK_CLOEXEC keeps the connection out of programs the owner executes.
        const int fd = fd_ < 0 ? -1 : accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        if (!PeerIsUs(fd)) {
            refused = true;
            (void)close(fd);
            return nullptr;
        }
        return std::make_unique<SocketStream>(fd);
    }

    std::string EndRequested() override {
        signalfd_siginfo received{};
        // Each read takes one pending signal; with none pending the non-blocking descriptor fails
        // the read and the answer is empty.
        if (read(endSignals, &received, sizeof received) != sizeof received) {
            return {};
        }
        return std::string{"signal "} + strsignal(static_cast<int>(received.ssi_signo));
    }

    void Close() override { Shut(); }

  private:
    // Runs from both Close and the destructor. Setting fd_ to -1 makes the second run do nothing;
    // otherwise it could unlink the socket a newer owner has since bound at the same path.
    void Shut() {
        if (fd_ >= 0) {
            (void)unlink(path_.c_str());
            (void)close(fd_);
            fd_ = -1;
        }
    }

    int fd_;
    std::string path_;
};

} // namespace

// With XDG_RUNTIME_DIR=/run/user/1000 the folder is /run/user/1000/kovctl; without it, or with a
// relative path, it is kovctl-1000 under TMPDIR or /tmp, the uid keeping users apart in a shared
// folder. Socket, log and lock differ only in their endings.
bool LocateKey(Endpoint &endpoint, std::string &error) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        if (!OwnFolder(runtime, error)) {
            return false;
        }
        endpoint.folder = std::string{runtime} + "/kovctl";
    } else {
        const char *temporary = std::getenv("TMPDIR");
        const std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
        endpoint.folder = base + "/kovctl-" + std::to_string(geteuid());
    }
    if (!OwnFolder(endpoint.folder, error)) {
        return false;
    }
    const std::string stem = endpoint.folder + "/" + HashName(endpoint.key);
    endpoint.socket = stem + ".sock";
    endpoint.log = stem + ".log";
    endpoint.startLock = stem + ".start";
    sockaddr_un address{};
    // The address itself is dropped; the call reports a path that is too long now, before anyone
    // tries to connect or listen.
    return FillAddress(endpoint.socket, address, error);
}

Reach Connect(const Endpoint &endpoint, std::unique_ptr<Stream> &stream, std::string &error) {
    stream.reset();
    sockaddr_un address{};
    if (!FillAddress(endpoint.socket, address, error)) {
        return Reach::REFUSED;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot make a socket: " + SystemError();
        return Reach::REFUSED;
    }
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        if (PeerIsUs(fd)) {
            stream = std::make_unique<SocketStream>(fd);
            return Reach::CONNECTED;
        }
        error = "the process at " + endpoint.socket + " runs as another user";
        (void)close(fd);
        return Reach::REFUSED;
    }
    // Saved because close may overwrite errno, and the cases below depend on it.
    const int why = errno;
    (void)close(fd);
    // ENOENT means there is no socket file; ECONNREFUSED means the file is there but nobody
    // listens behind it, which Listen clears away.
    if (why == ENOENT) {
        return Reach::NONE;
    }
    if (why == ECONNREFUSED) {
        return Reach::STALE;
    }
    error = "cannot connect to " + endpoint.socket + ": " + std::strerror(why);
    return Reach::REFUSED;
}

// Call it only when the lock is not held: a second open of the file would wait for the first one's
// lock. The file stays after use; were it deleted, two clients could each lock a different file of
// that name.
bool StartLock::Take(const Endpoint &endpoint, std::string &error) {
    const int lock = open(endpoint.startLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        error = "cannot open " + endpoint.startLock + ": " + SystemError();
        return false;
    }
    while (flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = "cannot lock " + endpoint.startLock + ": " + SystemError();
            (void)close(lock);
            return false;
        }
    }
    handle_ = lock;
    return true;
}

// Closing the descriptor lets the lock go, unless a forked child still holds a copy of it, since
// flock belongs to the open file they share. A repeated call does nothing.
void StartLock::Drop() {
    if (handle_ != NONE) {
        (void)close(static_cast<int>(handle_));
        handle_ = NONE;
    }
}

std::unique_ptr<Listener> Listen(const Endpoint &endpoint, std::string &error) {
    sockaddr_un address{};
    if (!FillAddress(endpoint.socket, address, error)) {
        return nullptr;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = "cannot make a socket: " + SystemError();
        return nullptr;
    }
    // A socket file left by a killed owner; the start lock keeps a live
    // one's from being taken away.
    (void)unlink(endpoint.socket.c_str());
    // bind creates the socket file with the umask applied, so 077 denies it to group and others.
    // The umask is process-wide and is put back at once, whether or not bind worked.
    const mode_t before = umask(077);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    (void)umask(before);
    if (!bound || listen(fd, SOMAXCONN) != 0) {
        error = "cannot listen at " + endpoint.socket + ": " + SystemError();
        (void)close(fd);
        return nullptr;
    }
    // From here the listener owns both the descriptor and the socket file, and removes the file
    // when it closes.
    return std::make_unique<SocketListener>(fd, endpoint.socket);
}

// Must succeed before the listener's Wait and EndRequested can notice a signal, as both use
// endSignals.
bool CatchEndSignals(std::string &error) {
    sigset_t ends;
    sigemptyset(&ends);
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        sigaddset(&ends, number);
    }
    // Blocking comes first: an unblocked SIGTERM would take its default action and end the process
    // instead of waiting to be read.
    endSignals = sigprocmask(SIG_BLOCK, &ends, nullptr) == 0
                     ? signalfd(-1, &ends, SFD_NONBLOCK | SFD_CLOEXEC)
                     : -1;
    if (endSignals < 0) {
        error = SystemError();
        return false;
    }
    (void)signal(SIGPIPE, SIG_IGN);
    return true;
}

} // namespace kovctl::owner
