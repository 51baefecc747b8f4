#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <atomic>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ulvex::sim {

#if defined(_WIN32)

namespace {

std::string LastErrorText() {
    const DWORD code = GetLastError();
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "system error " + std::to_string(code) : reason;
}

DWORD High(uint64_t value) {
    return static_cast<DWORD>(value >> 32U);
}
DWORD Low(uint64_t value) {
    return static_cast<DWORD>(value & 0xFFFFFFFFU);
}

} // namespace

struct OutputFile::Native {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
};

std::unique_ptr<OutputFile> OutputFile::Open(const std::string &path, std::string_view what,
                                             std::string &error, std::size_t windowBytes) {
    constexpr DWORD SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    HANDLE file = CreateFileA(path.c_str(), access, SHARE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool created = file != INVALID_HANDLE_VALUE;
    if (!created && GetLastError() == ERROR_FILE_EXISTS) {
        file = CreateFileA(path.c_str(), access, SHARE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            access = GENERIC_WRITE; // write-only: written through the buffer
            file = CreateFileA(path.c_str(), access, SHARE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = LastErrorText();
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->file = file;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && (access & GENERIC_READ) != 0;
    return std::unique_ptr<OutputFile>(
        new OutputFile(path, what, std::move(native), created, regular, windowBytes));
}

bool OutputFile::MapWindow(uint64_t offset) {
    const uint64_t end = offset + windowBytes_ + SLACK_BYTES;
    // Sizing the mapping extends the file and takes its disk space now.
    native_->mapping =
        CreateFileMappingA(native_->file, nullptr, PAGE_READWRITE, High(end), Low(end), nullptr);
    if (native_->mapping == nullptr) {
        Fail(LastErrorText());
        return false;
    }
    void *view = MapViewOfFile(native_->mapping, FILE_MAP_WRITE, High(offset), Low(offset),
                               windowBytes_ + SLACK_BYTES);
    if (view == nullptr) {
        Fail(LastErrorText()); // closes the mapping too
        return false;
    }
    window_ = static_cast<char *>(view);
    windowOffset_ = offset;
    used_ = 0;
    return true;
}

void OutputFile::UnmapWindow() {
    if (window_ != nullptr) {
        UnmapViewOfFile(window_);
        window_ = nullptr;
    }
    if (native_->mapping != nullptr) {
        CloseHandle(native_->mapping);
        native_->mapping = nullptr;
    }
}

namespace {

bool CutTo(HANDLE file, uint64_t length) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
}

} // namespace

bool OutputFile::Start() {
    if (GetFileType(native_->file) != FILE_TYPE_DISK) {
        return true; // a device or pipe cannot be cut; it starts where it is
    }
    // One writer a file: another process cutting it under our mapping would
    // lose what we write. The lock is on a byte far past any data.
    OVERLAPPED where{};
    where.OffsetHigh = 0x7FFFFFFF;
    if (LockFileEx(native_->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where) == 0) {
        Fail("it is being written by another program");
        return false;
    }
    if (!CutTo(native_->file, 0)) {
        Fail(LastErrorText());
        return false;
    }
    started_ = true;
    return !mapped_ || MapWindow(0);
}

void OutputFile::Flush() {
    std::size_t done = 0;
    while (!failed_ && done < buffered_) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(buffered_ - done, 1U << 30U));
        DWORD written = 0;
        if (WriteFile(native_->file, buffer_.get() + done, chunk, &written, nullptr) == 0) {
            Fail(LastErrorText());
        } else if (written == 0) {
            Fail("nothing could be written");
        }
        done += written;
    }
    buffered_ = 0;
}

bool OutputFile::CloseNative() {
    if (mapped_ && started_) {
        const uint64_t length = windowOffset_ + used_;
        UnmapWindow();
        if (!CutTo(native_->file, length)) {
            Fail(LastErrorText());
        }
    } else {
        Flush();
    }
    if (CloseHandle(native_->file) == 0) {
        Fail(LastErrorText());
    }
    native_->file = INVALID_HANDLE_VALUE;
    return !failed_;
}

void OutputFile::Discard() {
    if (open_) {
        UnmapWindow();
        CloseHandle(native_->file);
        native_->file = INVALID_HANDLE_VALUE;
        open_ = false;
        writable_ = false;
    }
    if (created_) {
        DeleteFileA(path_.c_str());
        created_ = false;
    }
}

#else

struct OutputFile::Native {
    int fd = -1;
};

// The process that opened a file, told by fork generation: a child made by
// fork inherits the file but must leave it to its parent (not write into its
// mapping, not cut it when the child ends).
std::atomic<unsigned> OutputFile::forkGeneration{0};

void OutputFile::CountFork() {
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

unsigned OutputFile::Generation() {
    static const bool counted = ::pthread_atfork(nullptr, nullptr, &CountFork) == 0;
    (void)counted;
    return forkGeneration.load(std::memory_order_relaxed);
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string &path, std::string_view what,
                                             std::string &error, std::size_t windowBytes) {
    constexpr mode_t MODE = 0666; // less the user's umask, as fopen does
    int flags = O_RDWR | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, MODE);
    const bool created = fd >= 0;
    if (!created && errno == EEXIST) {
        fd = ::open(path.c_str(), flags);
        if (fd < 0 && errno == EACCES) {
            flags = O_WRONLY | O_CLOEXEC; // write-only: written through the buffer
            fd = ::open(path.c_str(), flags);
        }
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    const bool regular =
        ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (flags & O_RDWR) != 0;
    auto native = std::make_unique<Native>();
    native->fd = fd;
    std::unique_ptr<OutputFile> file(
        new OutputFile(path, what, std::move(native), created, regular, windowBytes));
    file->generation_ = Generation();
    return file;
}

bool OutputFile::MapWindow(uint64_t offset) {
    // Reserved first, so that a full disk fails here and not as a fault on
    // a page of the mapping.
    const int reserved = ::posix_fallocate(native_->fd, static_cast<off_t>(offset),
                                           static_cast<off_t>(windowBytes_ + SLACK_BYTES));
    if (reserved != 0) {
        Fail(std::strerror(reserved));
        return false;
    }
    void *view = ::mmap(nullptr, windowBytes_ + SLACK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED,
                        native_->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        Fail(std::strerror(errno));
        return false;
    }
    window_ = static_cast<char *>(view);
    windowOffset_ = offset;
    used_ = 0;
    // Its page cache in large pages where the system makes them for the
    // file (Linux 6.x, ext4): else each 4 KiB page faults on its first
    // store, and the faults cost about as much as formatting what goes in.
#if defined(MADV_HUGEPAGE)
    (void)::madvise(view, windowBytes_ + SLACK_BYTES, MADV_HUGEPAGE);
#endif
    return true;
}

void OutputFile::UnmapWindow() {
    if (window_ != nullptr) {
        ::munmap(window_, windowBytes_ + SLACK_BYTES);
        window_ = nullptr;
    }
}

bool OutputFile::Start() {
    struct stat status {};
    if (::fstat(native_->fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return true; // a device or pipe cannot be cut; it starts where it is
    }
    // One writer a file: another process cutting it under our mapping would
    // lose what we write (and fault on the mapping).
    if (::flock(native_->fd, LOCK_EX | LOCK_NB) != 0) {
        Fail(errno == EWOULDBLOCK ? "it is being written by another program"
                                  : std::strerror(errno));
        return false;
    }
    if (::ftruncate(native_->fd, 0) != 0) {
        Fail(std::strerror(errno));
        return false;
    }
    started_ = true;
    return !mapped_ || MapWindow(0);
}

void OutputFile::Flush() {
    std::size_t done = 0;
    while (!failed_ && done < buffered_) {
        const ssize_t written = ::write(native_->fd, buffer_.get() + done, buffered_ - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            Fail(std::strerror(errno));
        } else if (written == 0) {
            Fail("nothing could be written");
        } else {
            done += static_cast<std::size_t>(written);
        }
    }
    buffered_ = 0;
}

bool OutputFile::CloseNative() {
    if (Inherited()) {
        UnmapWindow();
        (void)::close(native_->fd); // the parent's file: left as it is
        native_->fd = -1;
        return !failed_;
    }
    if (mapped_ && started_) {
        const uint64_t length = windowOffset_ + used_;
        UnmapWindow();
        if (::ftruncate(native_->fd, static_cast<off_t>(length)) != 0) {
            Fail(std::strerror(errno));
        }
    } else {
        Flush();
    }
    if (::close(native_->fd) != 0) {
        Fail(std::strerror(errno));
    }
    native_->fd = -1;
    return !failed_;
}

void OutputFile::Discard() {
    if (open_) {
        UnmapWindow();
        ::close(native_->fd);
        native_->fd = -1;
        open_ = false;
        writable_ = false;
    }
    if (created_) {
        ::unlink(path_.c_str());
        created_ = false;
    }
}

#endif

OutputFile::OutputFile(std::string path, std::string_view what, std::unique_ptr<Native> native,
                       bool created, bool regular, std::size_t windowBytes)
    : path_(std::move(path)), what_(what), native_(std::move(native)), created_(created),
      mapped_(regular), windowBytes_(windowBytes) {}

OutputFile::~OutputFile() {
    Close();
}

bool OutputFile::Close() {
    if (!open_) {
        return !failed_;
    }
    CloseNative();
    open_ = false;
    writable_ = false;
    if (failed_ && !reported_) {
        (void)std::fprintf(stderr, "ulvex_sim: %s\n", FailureText().c_str());
        reported_ = true;
    }
    return !failed_;
}

std::string OutputFile::FailureText() const {
    if (!failed_) {
        return {};
    }
    return "writing the " + what_ + " file " + path_ + " failed: " + reason_;
}

void OutputFile::Fail(std::string reason) {
    if (!failed_) {
        failed_ = true;
        writable_ = false;
        reason_ = std::move(reason);
    }
    UnmapWindow();
}

void OutputFile::Append(std::string_view lines) {
    if (!writable_ || Inherited()) {
        return;
    }
    if (mapped_) {
        AppendMapped(lines);
    } else {
        AppendBuffered(lines);
    }
}

void OutputFile::AppendMapped(std::string_view lines) {
    while (!lines.empty() && window_ != nullptr) {
        // Whole lines at once, up to SLACK_BYTES: begun inside the window,
        // they end inside the mapping.
        std::size_t n = lines.size();
        if (n > SLACK_BYTES) {
            const std::size_t end = lines.rfind('\n', SLACK_BYTES - 1);
            n = end == std::string_view::npos ? SLACK_BYTES : end + 1;
        }
        line::StoreWhole(window_ + used_, lines.data(), n);
        used_ += n;
        lines.remove_prefix(n);
        if (used_ >= windowBytes_) {
            NextWindow();
        }
    }
}

void OutputFile::NextWindow() {
    // The next window starts where this one ends, so the end of the lines
    // that ran past it is in it already.
    const uint64_t next = windowOffset_ + windowBytes_;
    const std::size_t carried = used_ - windowBytes_;
    UnmapWindow();
    if (MapWindow(next)) {
        used_ = carried;
    }
}

void OutputFile::AppendBuffered(std::string_view bytes) {
    while (!bytes.empty() && !failed_) {
        char *room = BufferRoom(1);
        const std::size_t n = std::min(BUFFER_BYTES - buffered_, bytes.size());
        std::memcpy(room, bytes.data(), n);
        buffered_ += n;
        bytes.remove_prefix(n);
    }
}

char *OutputFile::BufferRoom(std::size_t max) {
    if (buffered_ + max > BUFFER_BYTES) {
        Flush();
    }
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(BUFFER_BYTES);
    }
    return buffer_.get() + buffered_;
}

} // namespace ulvex::sim
