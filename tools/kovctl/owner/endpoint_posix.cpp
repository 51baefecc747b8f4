#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "endpoint.h"

namespace kovctl::owner {

namespace {

std::string SystemError() {
    return std::strerror(errno);
}

std::string Octal(unsigned mode) {
    char text[8];
    (void)std::snprintf(text, sizeof text, "%04o", mode & 07777U);
    return text;
}

// The folder must be a real folder of this user that nobody else may enter;
// one found otherwise (another user's, a link) is never used.
bool OwnFolder(const std::string &folder, std::string &error) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + SystemError();
        return false;
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        error = "cannot look at " + folder + ": " + SystemError();
        return false;
    }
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
    if (path.size() >= sizeof address.sun_path) {
        error = "the owner's socket path " + path + " is longer than the system allows (" +
                std::to_string(sizeof address.sun_path - 1) + " bytes); set XDG_RUNTIME_DIR " +
                "or TMPDIR to a shorter folder";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

namespace {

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
    return FillAddress(endpoint.socket, address, error);
}

} // namespace

bool LocateEndpoint(const std::string &session, Endpoint &endpoint, std::string &error) {
    std::error_code failed;
    std::filesystem::path full = std::filesystem::absolute(session, failed);
    if (failed) {
        error = "cannot tell the full path of " + session + ": " + failed.message();
        return false;
    }
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(full, failed);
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

Reach Connect(const Endpoint &endpoint, int &fd, std::string &error) {
    sockaddr_un address{};
    if (!FillAddress(endpoint.socket, address, error)) {
        return Reach::REFUSED;
    }
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot make a socket: " + SystemError();
        return Reach::REFUSED;
    }
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        if (PeerIsUs(fd)) {
            return Reach::CONNECTED;
        }
        error = "the process at " + endpoint.socket + " runs as another user";
        (void)close(fd);
        fd = -1;
        return Reach::REFUSED;
    }
    const int why = errno;
    (void)close(fd);
    fd = -1;
    if (why == ENOENT) {
        return Reach::NONE;
    }
    if (why == ECONNREFUSED) {
        return Reach::STALE;
    }
    error = "cannot connect to " + endpoint.socket + ": " + std::strerror(why);
    return Reach::REFUSED;
}

int TakeStartLock(const Endpoint &endpoint, std::string &error) {
    const int lock = open(endpoint.startLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        error = "cannot open " + endpoint.startLock + ": " + SystemError();
        return -1;
    }
    while (flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = "cannot lock " + endpoint.startLock + ": " + SystemError();
            (void)close(lock);
            return -1;
        }
    }
    return lock;
}

void DropStartLock(int lock) {
    if (lock >= 0) {
        (void)close(lock);
    }
}

int Listen(const Endpoint &endpoint, std::string &error) {
    sockaddr_un address{};
    if (!FillAddress(endpoint.socket, address, error)) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = "cannot make a socket: " + SystemError();
        return -1;
    }
    // A socket file left by a killed owner; the start lock keeps a live
    // one's from being taken away.
    (void)unlink(endpoint.socket.c_str());
    const mode_t before = umask(077);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    (void)umask(before);
    if (!bound || listen(fd, SOMAXCONN) != 0) {
        error = "cannot listen at " + endpoint.socket + ": " + SystemError();
        (void)close(fd);
        return -1;
    }
    return fd;
}

bool PeerIsUs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

} // namespace kovctl::owner
