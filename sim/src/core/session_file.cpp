/*
 * Holds a session file for one process at a time, and reads and replaces its text. Hold opens the
 * lock file beside it, tries for the lock until a deadline, then swaps the previous holder's
 * record for its own. Read and Write take no lock themselves, since Hold makes an object only once
 * it has the lock; both remember the text known to be on disk. The object lets go either in the
 * destructor, which empties the record, or in Abandon, which restores what Hold found. Each
 * platform brings its own Lock, OpenLock, SyncAndClose and Replace for the shared code.
 */
#include "session_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "session_state.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ulvex::sim {

namespace {

constexpr int POLL_MS = 50;
constexpr std::size_t HOLDER_MAX = 512;

std::string LockPath(const std::string &path) {
    return path + ".lock";
}

std::string SystemError() {
    return std::strerror(errno);
}

} // namespace

#if defined(_WIN32)

struct SessionFile::Lock {
    HANDLE file = INVALID_HANDLE_VALUE;

    ~Lock() {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
    // A byte far past any text the file holds, so that its text stays readable.
    static OVERLAPPED Range() {
        OVERLAPPED range{};
        // OffsetHigh counts in units of 4 GiB, so the locked byte lies at offset 4,294,967,296.
        // Windows denies other processes access to locked bytes, and a waiting process must still
        // read the holder's name from the start.
        range.OffsetHigh = 1;
        return range;
    }
    bool TryLock() {
        OVERLAPPED range = Range();
        return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &range) != 0;
    }
    std::string ReadAll() const {
        std::string text(HOLDER_MAX, '\0');
        DWORD got = 0;
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        if (ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr) == 0) {
            got = 0;
        }
        text.resize(got);
        return text;
    }
    void WriteAll(const std::string &text) const {
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        DWORD put = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    }
    static std::string Holder() {
        char name[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, name, MAX_PATH);
        const char *base = std::strrchr(name, '\\');
        return "pid " + std::to_string(GetCurrentProcessId()) + " (" +
               (base != nullptr ? base + 1 : name) + ")";
    }
};

namespace {

// In the C library's words, as the other platform says them.
std::string WindowsError(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return std::strerror(EACCES);
    default:
        return "system error " + std::to_string(code);
    }
}

std::unique_ptr<SessionFile::Lock> OpenLock(const std::string &path, bool &created,
                                            std::string &error) {
    auto lock = std::make_unique<SessionFile::Lock>();
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    lock->file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    created = false;
    if (lock->file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        // CREATE_NEW fails if the file has appeared meanwhile, so created is true only for the
        // process that really made it; Abandon removes the file on that ground.
        lock->file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        created = lock->file != INVALID_HANDLE_VALUE;
    }
    if (lock->file == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + ": " + WindowsError(GetLastError());
        return nullptr;
    }
    return lock;
}

// fflush hands the C library's buffer to the system and _commit sends it on to the disk. The file
// is closed even when either fails, and has to be closed before Replace can rename it.
bool SyncAndClose(std::FILE *file) {
    const bool flushed = std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    return std::fclose(file) == 0 && flushed;
}

bool Replace(const std::string &from, const std::string &to) {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace

#else

// The flock belongs to the open descriptor, so closing it in the destructor releases the lock;
// O_CLOEXEC in OpenLock keeps it from passing to a program this process starts by exec.
struct SessionFile::Lock {
    int fd = -1;
    std::string path;

    ~Lock() {
        if (fd >= 0) {
            close(fd);
        }
    }
    bool TryLock() const { return flock(fd, LOCK_EX | LOCK_NB) == 0; }
    // Whether path still names the file locked: one that let go and took
    // its lock file away leaves the lock on a file nobody else can find.
    bool StillThere() const {
        struct stat held {};
        struct stat named {};
        return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }
    std::string ReadAll() const {
        std::string text(HOLDER_MAX, '\0');
        const ssize_t got = pread(fd, text.data(), text.size(), 0);
        // pread gives -1 on failure, which must not reach resize as a huge size.
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return text;
    }
    void WriteAll(const std::string &text) const {
        // Not synced: the record has to outlive the process, not the system.
        if (ftruncate(fd, 0) == 0) {
            (void)pwrite(fd, text.data(), text.size(), 0);
        }
    }
    static std::string Holder() {
        std::string name = "?";
        if (std::FILE *comm = std::fopen("/proc/self/comm", "r")) {
            char buffer[64] = {};
            if (std::fgets(buffer, sizeof buffer, comm) != nullptr) {
                name = buffer;
                if (!name.empty() && name.back() == '\n') {
                    name.pop_back();
                }
            }
            (void)std::fclose(comm);
        }
        return "pid " + std::to_string(getpid()) + " (" + name + ")";
    }
};

namespace {

std::unique_ptr<SessionFile::Lock> OpenLock(const std::string &path, bool &created,
                                            std::string &error) {
    auto lock = std::make_unique<SessionFile::Lock>();
    lock->path = path;
    lock->fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    created = false;
    if (lock->fd < 0 && errno == ENOENT) {
        lock->fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = lock->fd >= 0;
    }
    if (lock->fd < 0) {
        error = "cannot open " + path + ": " + SystemError();
        return nullptr;
    }
    return lock;
}

bool SyncAndClose(std::FILE *file) {
    const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    return std::fclose(file) == 0 && flushed;
}

bool Replace(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

#endif

std::unique_ptr<SessionFile> SessionFile::Hold(const std::string &path, std::string &error,
                                               std::string &notice, int waitMs) {
    const std::string lockPath = LockPath(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        bool created = false;
        std::unique_ptr<Lock> lock = OpenLock(lockPath, created, error);
        if (!lock) {
            return nullptr;
        }
        if (lock->TryLock()) {
#if !defined(_WIN32)
            if (!lock->StillThere()) {
                // lock closes here, and the next round opens or makes the file that the path names
                // now.
                continue;
            }
#endif
            // Has to be read before this process's own record replaces it: it feeds the notice,
            // and Abandon writes it back.
            std::string before = lock->ReadAll();
            if (!before.empty()) {
                notice = "the last run that held it, " + before +
                         ", did not end normally; the session goes on from the state saved "
                         "before that run";
            }
            lock->WriteAll(Lock::Holder());
            return std::unique_ptr<SessionFile>(
                new SessionFile(path, std::move(lock), std::move(before), created));
        }
        // Checked only after a failed try, so a waitMs of 0 still makes one try and then refuses
        // without sleeping.
        if (std::chrono::steady_clock::now() >= deadline) {
            // The record is empty while a holder has the lock but has not yet written its name;
            // the message then says "another process".
            const std::string holder = lock->ReadAll();
            error = "held by " + (holder.empty() ? std::string{"another process"} : holder) +
                    "; waited " + std::to_string(waitMs) +
                    " ms. One process at a time runs a session: end that one first";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
}

SessionFile::SessionFile(std::string path, std::unique_ptr<Lock> lock, std::string before,
                         bool created)
    : path_(std::move(path)), lock_(std::move(lock)), before_(std::move(before)),
      created_(created) {}

SessionFile::~SessionFile() {
    if (lock_) {
        // Emptied before lock_ is destroyed, thus while the lock still holds; later, a new
        // holder's record could be wiped. Once Abandon has run, lock_ is null and nothing is
        // written.
        lock_->WriteAll("");
    }
}

void SessionFile::Abandon() {
    if (!lock_) {
        return;
    }
    // A lock file that was there before gets its old text back, so a crashed run's record still
    // raises the notice for the next holder.
    if (!created_) {
        lock_->WriteAll(before_);
        lock_.reset();
        return;
    }
#if defined(_WIN32)
    // Windows removes no file that is open.
    lock_.reset();
    (void)std::remove(LockPath(path_).c_str());
#else
    // Taken away while still locked: a process that waits for it finds it
    // gone once it has the lock, and starts again.
    (void)std::remove(LockPath(path_).c_str());
    lock_.reset();
#endif
}

bool SessionFile::Read(std::string &text, bool &exists, std::string &error) const {
    std::FILE *file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) {
        exists = false;
        // No file yet means a new session and is no fault; another reason, such as missing rights,
        // is refused.
        if (errno == ENOENT) {
            return true;
        }
        error = "cannot read " + path_ + ": " + SystemError();
        return false;
    }
    exists = true;
    text.clear();
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
        if (text.size() > SESSION_MAX_SIZE) {
            (void)std::fclose(file);
            error = path_ + " is larger than a session file can be";
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    (void)std::fclose(file);
    if (failed) {
        error = "cannot read " + path_;
        return false;
    }
    // Set only after a complete read, because Write relies on it when it skips the writing.
    onDisk_ = text;
    onDiskKnown_ = true;
    return true;
}

bool SessionFile::Write(const std::string &text, std::string &error) const {
    if (onDiskKnown_ && text == onDisk_) {
        return true;
    }
    // Lies in the same directory as the session file, so the rename stays within one file system,
    // where it can replace the old state in one step.
    const std::string temporary = path_ + ".tmp";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + temporary + ": " + SystemError();
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The order matters: SyncAndClose comes first so that the file is closed even after a short
    // write, and Replace runs only when the whole text was written and synced.
    if (!SyncAndClose(file) || !written || !Replace(temporary, path_)) {
        error = "cannot save the session into " + path_ + ": " + SystemError() +
                "; it keeps the state saved before";
        (void)std::remove(temporary.c_str());
        return false;
    }
    // Remembered only once Replace has succeeded; after a failure the next Write tries again even
    // with the same text.
    onDisk_ = text;
    onDiskKnown_ = true;
    return true;
}

} // namespace ulvex::sim
