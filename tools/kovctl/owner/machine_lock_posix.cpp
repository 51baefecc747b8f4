#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine_lock.h"

namespace kovctl::owner {

std::string MachineLockPath() {
    if (const char *path = std::getenv("KOVCTL_BACKPLANE_LOCK"); path != nullptr && *path != 0) {
        return path;
    }
    struct stat info {};
    return stat("/run/lock", &info) == 0 && S_ISDIR(info.st_mode)
               ? "/run/lock/kovctl-backplane.lock"
               : "/tmp/kovctl-backplane.lock";
}

Hold TakeMachineLock(const std::string &ownerName, MachineHolder &holder, std::string &error) {
    const std::string path = MachineLockPath();
    // Every user's kovctl writes its name into it: made writable by all (in
    // a sticky folder nobody but its maker removes it).
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            (void)fchmod(fd, 0666);
        }
    }
    if (fd < 0) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        error = "cannot open the backplane's lock " + path + ": " + std::strerror(errno);
        return Hold::FAILED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            error = "cannot lock " + path + ": " + std::strerror(errno);
            (void)close(fd);
            return Hold::FAILED;
        }
        char text[256] = {};
        const ssize_t got = pread(fd, text, sizeof text - 1, 0);
        (void)close(fd);
        const std::string user =
            ReadHolderLine(std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0), holder);
        holder.uid = std::strtoul(user.c_str(), nullptr, 10);
        holder.ours = holder.uid == geteuid();
        return Hold::HELD;
    }
    const std::string who =
        HolderLine(ownerName, "uid", std::to_string(geteuid()), static_cast<long>(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, who.data(), who.size(), 0) < 0) {
        // Locked all the same; only the name of the holder is missing.
        errno = 0;
    }
    // Kept open, and so locked, until the process ends.
    return Hold::TAKEN;
}

} // namespace kovctl::owner
