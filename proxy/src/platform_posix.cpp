// The proxy's system layer on Linux (the build that tests it).
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform.h"

namespace kov::trace_proxy {

namespace {

// Zero point of MonotonicMicros, set by StartClock.
uint64_t clockStart = 0;

// gettid is a system call: once per thread, and again in a forked child.
thread_local uint64_t threadNumber = 0;

// Runs in the child after a fork. The child's thread inherits the parent's cached number, and 0
// makes ThreadNumber ask again.
void ForgetThreadNumber() {
    threadNumber = 0;
}

// The fraction is cut, not rounded: 2 s and 1,500,999 ns give 2,001,500 us.
uint64_t ClockMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// Takes the code as an argument because calls made after a failure, such as close, may change
// errno.
void PutErrno(Message &error, int code) {
    error.Put(std::strerror(code));
}

} // namespace

// dladdr finds the loaded file that holds this very function, and realpath makes its name absolute
// and resolves links. The path is left untouched on failure.
bool OwnPath(Path &path) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&OwnPath), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    char full[PATH_MAX];
    if (realpath(info.dli_fname, full) == nullptr) {
        return false;
    }
    path.Clear();
    path.Put(full);
    return true;
}

// stat follows symbolic links, so a link and its target count as the same file. If either file
// cannot be examined the answer is false, even for two equal names.
bool SameFile(const char *a, const char *b) {
    struct stat first {};
    struct stat second {};
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void DefaultSdkPath(Path &path) {
    path.Clear();
    path.Put("/opt/ulvex/lib/libUlvexSDK.so");
}

// A variable that is set but empty still returns true, with an empty value.
bool GetEnvironment(const char *name, Path &value) {
    const char *text = std::getenv(name);
    if (text == nullptr) {
        return false;
    }
    value.Clear();
    value.Put(text);
    return true;
}

// The size must be at least 1, as the last byte is kept for the terminating NUL.
long ReadSmallFile(const char *path, char *buffer, std::size_t size, Message &error) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return -1;
        }
        error.Put("cannot read ").Put(path).Put(": ");
        PutErrno(error, errno);
        return 0;
    }
    std::size_t got = 0;
    // One read may deliver less than was asked for, so reading goes on until the buffer is full or
    // nothing more comes.
    while (got + 1 < size) {
        const ssize_t n = read(fd, buffer + got, size - 1 - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    buffer[got] = '\0';
    return static_cast<long>(got);
}

// RTLD_NOW resolves the SDK's functions here, so a missing one fails the load and not a later
// call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
void *LoadSdk(const char *path, const void *ownEntry, Message &error) {
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error.Put(dlerror());
        return nullptr;
    }
    // Finding the proxy's own entry means that the path led back to the proxy, which would then
    // forward calls to itself. dlclose gives back the reference that dlopen took.
    if (dlsym(module, "_kov_inp") == ownEntry) {
        error.Put("it is this proxy itself");
        dlclose(module);
        return nullptr;
    }
    return module;
}

// Exports have no ordinals here, so one known by ordinal alone is reported as not found.
void *FindExport(void *module, const char *name, uint32_t /*ordinal*/) {
    return name != nullptr ? dlsym(module, name) : nullptr;
}

void StartClock() {
    clockStart = ClockMicros();
    pthread_atfork(nullptr, nullptr, &ForgetThreadNumber);
}

uint64_t MonotonicMicros() {
    return ClockMicros() - clockStart;
}

uint64_t ThreadNumber() {
    if (threadNumber == 0) {
        threadNumber = static_cast<uint64_t>(gettid());
    }
    return threadNumber;
}

void YieldThread() {
    sched_yield();
}

// Each step runs only if the one before it succeeded, and step and code remember the one that
// failed. The file structure is filled only on full success.
bool MapTraceFile(const char *path, std::size_t size, MappedFile &file, Message &error) {
    // Opened without O_TRUNC on purpose: the file may be emptied only once the lock is held, or a
    // second process would wipe a trace still being written.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const char *step = "open";
    int code = 0;
    if (fd < 0) {
        code = errno;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        step = "lock (another process writes it)";
        code = errno;
    } else if (ftruncate(fd, 0) != 0) {
        step = "empty";
        code = errno;
    } else if ((code = posix_fallocate(fd, 0, static_cast<off_t>(size))) != 0) {
        // posix_fallocate returns its error instead of setting errno. Reserving real blocks
        // matters because a store into a mapped page that the disk has no room for ends in a
        // signal, not in an error code.
        step = "reserve the space of";
    } else {
        void *bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (bytes != MAP_FAILED) {
            file.bytes = static_cast<char *>(bytes);
            file.size = size;
            // The descriptor stays open after mapping: it holds the lock and is needed to cut the
            // file at the end.
            file.handle = fd;
            return true;
        }
        step = "map";
        code = errno;
    }
    if (fd >= 0) {
        close(fd);
    }
    error.Put("cannot ").Put(step).Put(" the trace file ").Put(path).Put(": ");
    PutErrno(error, code);
    return false;
}

// A second call finds bytes null and returns true without doing anything.
bool CloseTraceFile(MappedFile &file, std::size_t used, Message &error) {
    if (file.bytes == nullptr) {
        return true;
    }
    bool done = msync(file.bytes, file.size, MS_SYNC) == 0;
    int code = done ? 0 : errno;
    munmap(file.bytes, file.size);
    file.bytes = nullptr;
    const int fd = static_cast<int>(file.handle);
    // The file is cut only after a successful flush, and after the unmapping, so no mapped page
    // lies beyond its end. If the flush failed, the file keeps its full reserved size.
    if (done && ftruncate(fd, static_cast<off_t>(used)) != 0) {
        done = false;
        code = errno;
    }
    close(fd);
    file.handle = -1;
    if (!done) {
        error.Put("writing the trace file out failed: ");
        PutErrno(error, code);
    }
    return done;
}

void Report(const char *logPath, const char *text) {
    Message line;
    line.Put("kov trace proxy: ").Put(text).Put('\n');
    // Best effort: there is nowhere else to say that saying it failed.
    [[maybe_unused]] const ssize_t told = write(STDERR_FILENO, line.CStr(), line.Size());
    const int fd = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t logged = write(fd, line.CStr(), line.Size());
        close(fd);
    }
}

void LastLogLine(const char *logPath, Message &line) {
    line.Clear();
    const int fd = open(logPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // Only the last 1,024 bytes are looked at, so a longer line comes back without its beginning.
    char tail[1024];
    const off_t end = lseek(fd, 0, SEEK_END);
    const off_t from =
        end > static_cast<off_t>(sizeof tail) ? end - static_cast<off_t>(sizeof tail) : 0;
    const ssize_t n = pread(fd, tail, sizeof tail, from);
    close(fd);
    if (n <= 0) {
        return;
    }
    // Skips the closing newlines, then walks back to the newline before the line. For "a\nbc\n"
    // stop becomes 4 and start 2, which gives "bc".
    std::size_t stop = static_cast<std::size_t>(n);
    while (stop > 0 && tail[stop - 1] == '\n') {
        --stop;
    }
    std::size_t start = stop;
    while (start > 0 && tail[start - 1] != '\n') {
        --start;
    }
    line.Put(tail + start, stop - start);
}

} // namespace kov::trace_proxy
