// The process's side of the owner on Linux: a detached start (a session of
// its own, a second fork, exec), a pipe that tells the client when the
// owner listens, standard error kept in a memory file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <linux/close_range.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process_side.h"
#include "table/command.h"

namespace kovctl::owner {

namespace {

// The pipe to the client that started this owner.
int starterFd = -1;

} // namespace

unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}

std::string UtcTime(std::time_t when) {
    std::tm parts{};
    (void)gmtime_r(&when, &parts);
    char text[32];
    (void)std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

bool StdinClosed() {
    return fcntl(STDIN_FILENO, F_GETFD) == -1;
}

long ReadInput(char *buffer, std::size_t size, bool &again) {
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    again = got < 0 && (errno == EINTR || errno == EAGAIN);
    return static_cast<long>(got);
}

int StartOwnerProcess(const std::vector<std::string> &words, bool json, StartLock &lock) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        std::cerr << "kovctl: cannot start an owner: " << std::strerror(errno) << "\n";
        return EXIT_UNAVAILABLE;
    }
    std::cout.flush();
    std::cerr.flush();
    (void)std::fflush(nullptr);
    const pid_t starter = fork();
    if (starter < 0) {
        std::cerr << "kovctl: cannot start an owner: " << std::strerror(errno) << "\n";
        return EXIT_UNAVAILABLE;
    }
    if (starter == 0) {
        // In between: a session of its own, then the owner as its child, so
        // that the owner belongs to no terminal and no waiting shell.
        (void)setsid();
        const pid_t owner = fork();
        if (owner == 0) {
            (void)close(ready[0]);
            if (lock.Held()) {
                (void)close(static_cast<int>(lock.Handle()));
            }
            // Standard output and error stay the client's until the owner
            // is ready: what the simulator says of the session goes there.
            const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
            (void)dup2(null, STDIN_FILENO);
            // A program of its own (ps shows what it is), with nothing of
            // this one's but the folder, the environment and the pipe.
            // Nothing else of the caller's stays open in it (a pipe a test
            // harness waits on, say): everything above the standard streams
            // closes at the exec but the pipe to this client.
            (void)close_range(3, static_cast<unsigned>(ready[1]) - 1, CLOSE_RANGE_CLOEXEC);
            (void)close_range(static_cast<unsigned>(ready[1]) + 1, ~0U, CLOSE_RANGE_CLOEXEC);
            (void)fcntl(ready[1], F_SETFD, 0);
            const std::string fd = std::to_string(ready[1]);
            std::vector<const char *> argv{"kovctl"};
            std::transform(words.begin(), words.end(), std::back_inserter(argv),
                           [](const std::string &word) { return word.c_str(); });
            argv.push_back(fd.c_str());
            if (json) {
                argv.push_back("--json");
            }
            argv.push_back(nullptr);
            // By its own path, so that the system names the process kovctl.
            std::error_code failed;
            const std::string program = std::filesystem::read_symlink("/proc/self/exe", failed);
            (void)execv(failed ? "/proc/self/exe" : program.c_str(),
                        const_cast<char *const *>(argv.data()));
            std::cerr << "kovctl: cannot start an owner: " << std::strerror(errno) << "\n";
            _exit(EXIT_UNAVAILABLE);
        }
        (void)close(ready[1]);
        char byte = 0;
        ssize_t got = 0;
        do {
            got = read(ready[0], &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got == 1) {
            _exit(EXIT_OK);
        }
        int status = 0;
        if (owner < 0 || waitpid(owner, &status, 0) < 0) {
            _exit(EXIT_UNAVAILABLE);
        }
        _exit(WIFEXITED(status)     ? WEXITSTATUS(status)
              : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                    : EXIT_UNAVAILABLE);
    }
    (void)close(ready[0]);
    (void)close(ready[1]);
    int status = 0;
    while (waitpid(starter, &status, 0) < 0) {
        if (errno != EINTR) {
            return EXIT_UNAVAILABLE;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_UNAVAILABLE;
}

bool TakeStarter(const std::string &token) {
    char *end = nullptr;
    const long fd = std::strtol(token.c_str(), &end, 10);
    if (token.empty() || *end != '\0' || fd < 0 || fd > 65535 ||
        fcntl(static_cast<int>(fd), F_GETFD) == -1) {
        return false;
    }
    starterFd = static_cast<int>(fd);
    return true;
}

void TellStarter() {
    // The client waits for this byte, or the end of the pipe.
    const ssize_t told = write(starterFd, "R", 1);
    static_cast<void>(told);
    (void)close(starterFd);
    starterFd = -1;
}

int HideStdin() {
    const int saved = dup(STDIN_FILENO);
    (void)close(STDIN_FILENO);
    return saved;
}

void RestoreStdin(int saved) {
    (void)dup2(saved, STDIN_FILENO);
    (void)close(saved);
}

ErrorCapture::~ErrorCapture() {
    if (fd_ >= 0) {
        (void)close(fd_);
    }
}

bool ErrorCapture::Open(const Endpoint & /*endpoint*/, std::string &error) {
    fd_ = memfd_create("kovctl-owner-stderr", MFD_CLOEXEC);
    if (fd_ >= 0) {
        return true;
    }
    error.assign("cannot keep the owner's standard error: ").append(std::strerror(errno));
    return false;
}

void ErrorCapture::Install() {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    (void)dup2(null, STDOUT_FILENO);
    (void)close(null);
    (void)dup2(fd_, STDERR_FILENO);
}

std::string ErrorCapture::Take() {
    const off_t size = lseek(fd_, 0, SEEK_END);
    if (size <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    const ssize_t got = pread(fd_, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const int emptied = ftruncate(fd_, 0);
    static_cast<void>(emptied);
    (void)lseek(fd_, 0, SEEK_SET);
    return text;
}

LogFile::~LogFile() {
    if (fd_ >= 0) {
        (void)close(fd_);
    }
}

bool LogFile::Open(const std::string &path, long long limitBytes, std::string &error) {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error = "cannot open the owner's log " + path + ": " + std::strerror(errno);
        return false;
    }
    if (lseek(fd_, 0, SEEK_END) > static_cast<off_t>(limitBytes)) {
        const int emptied = ftruncate(fd_, 0);
        static_cast<void>(emptied);
    }
    return true;
}

void LogFile::Write(const std::string &text) {
    if (fd_ >= 0) {
        const ssize_t written = write(fd_, text.data(), text.size());
        static_cast<void>(written); // a log that cannot be written says nothing
    }
}

} // namespace kovctl::owner
