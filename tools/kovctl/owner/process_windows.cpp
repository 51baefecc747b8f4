// The process's side of the owner on Windows: a detached start
// (CreateProcess with DETACHED_PROCESS and a process group of its own: no
// console, no Ctrl-C of the client's), inheriting no handle; the owner
// takes the client's pipe for its standard error and the client's event
// for "listening" by DuplicateHandle, so that what the simulator says of
// the session at the start reaches the client's terminal. Standard error
// is later kept in a file that goes at the end.
// Before windows.h, whose OPTIONAL macro would meet the table's name.
#include "table/command.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <system_error>
#include <utility>

#include "process_side.h"

namespace kovctl::owner {

namespace {

// How often a starting client looks for what its owner says.
constexpr DWORD START_LOOK_MS = 20;

// The starting client, and its event that tells it this owner listens.
HANDLE starterProcess = nullptr;
HANDLE starterEvent = nullptr;

// One argument as CommandLineToArgvW and the C run-time read it back.
std::string Quoted(const std::string &word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
        return word;
    }
    std::string quoted = "\"";
    std::size_t slashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        quoted.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        quoted += c;
    }
    quoted.append(slashes * 2, '\\');
    return quoted + "\"";
}

std::string ErrorText(DWORD code) {
    return "Windows error " + std::to_string(code);
}

// Copies what the starting owner wrote so far onto to.
void Relay(HANDLE pipe, std::ostream &to) {
    for (;;) {
        DWORD waiting = 0;
        if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) == 0 || waiting == 0) {
            return;
        }
        char buffer[4096];
        DWORD got = 0;
        if (ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) == 0 ||
            got == 0) {
            return;
        }
        to.write(buffer, static_cast<std::streamsize>(got));
        to.flush();
    }
}

} // namespace

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

std::string UtcTime(std::time_t when) {
    // msvcrt keeps gmtime's result per thread.
    const std::tm *parts = std::gmtime(&when); // NOLINT(concurrency-mt-unsafe)
    char text[32] = "?";
    if (parts != nullptr) {
        (void)std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", parts);
    }
    return text;
}

bool StdinClosed() {
    return _get_osfhandle(0) == -1;
}

long ReadInput(char *buffer, std::size_t size, bool &again) {
    again = false;
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 65536));
    return _read(0, buffer, chunk);
}

int StartOwnerProcess(const std::vector<std::string> &words, bool json, StartLock & /*lock*/) {
    char program[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // The owner's standard output and error until it listens: what the
    // simulator says of the session (in JSON on standard output) is the
    // client's.
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE listening = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const auto closeAll = [&] {
        for (HANDLE handle : {errRead, errWrite, outRead, outWrite, listening}) {
            if (handle != nullptr) {
                (void)CloseHandle(handle);
            }
        }
    };
    if (length == 0 || length >= sizeof program || listening == nullptr ||
        CreatePipe(&errRead, &errWrite, nullptr, 0) == 0 ||
        CreatePipe(&outRead, &outWrite, nullptr, 0) == 0) {
        closeAll();
        std::cerr << "kovctl: cannot start an owner: " << ErrorText(GetLastError()) << "\n";
        return EXIT_UNAVAILABLE;
    }
    std::string line = Quoted(program);
    for (const std::string &word : words) {
        line += " " + Quoted(word);
    }
    line += " " + std::to_string(GetCurrentProcessId()) + ":" +
            std::to_string(reinterpret_cast<std::uintptr_t>(errWrite)) + ":" +
            std::to_string(reinterpret_cast<std::uintptr_t>(outWrite)) + ":" +
            std::to_string(reinterpret_cast<std::uintptr_t>(listening));
    if (json) {
        line += " --json";
    }
    std::cout.flush();
    std::cerr.flush();
    (void)std::fflush(nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    // No handle inherited: nothing of the caller's (a pipe a test harness
    // waits on, say) stays open in the owner.
    if (CreateProcessA(program, mutableLine.data(), nullptr, nullptr, FALSE,
                       DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                       &started) == 0) {
        std::cerr << "kovctl: cannot start an owner: " << ErrorText(GetLastError()) << "\n";
        closeAll();
        return EXIT_UNAVAILABLE;
    }
    (void)CloseHandle(started.hThread);
    const HANDLE ends[] = {listening, started.hProcess};
    int code = EXIT_OK;
    for (;;) {
        const DWORD which = WaitForMultipleObjects(2, ends, FALSE, START_LOOK_MS);
        Relay(outRead, std::cout);
        Relay(errRead, std::cerr);
        if (which == WAIT_OBJECT_0) {
            break;
        }
        if (which == WAIT_OBJECT_0 + 1) {
            DWORD exitCode = EXIT_UNAVAILABLE;
            (void)GetExitCodeProcess(started.hProcess, &exitCode);
            code = static_cast<int>(exitCode & 0xffU);
            break;
        }
        if (which == WAIT_FAILED) {
            code = EXIT_UNAVAILABLE;
            break;
        }
    }
    (void)CloseHandle(started.hProcess);
    closeAll();
    return code;
}

bool TakeStarter(const std::string &token) {
    // "PID:ERR:OUT:EVENT", four whole decimal numbers and nothing more.
    unsigned long long fields[4] = {};
    const char *at = token.data();
    const char *const end = at + token.size();
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const std::from_chars_result read = std::from_chars(at, end, fields[i]);
        if (read.ec != std::errc{} || read.ptr == at) {
            return false;
        }
        at = read.ptr;
        if (i + 1 < std::size(fields)) {
            if (at == end || *at != ':') {
                return false;
            }
            ++at;
        }
    }
    if (at != end || fields[0] > MAXDWORD) {
        return false;
    }
    const auto pid = static_cast<DWORD>(fields[0]);
    const unsigned long long errValue = fields[1];
    const unsigned long long outValue = fields[2];
    const unsigned long long eventValue = fields[3];
    starterProcess = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    if (starterProcess == nullptr) {
        return false;
    }
    HANDLE err = nullptr;
    HANDLE out = nullptr;
    const HANDLE self = GetCurrentProcess();
    // NOLINTBEGIN(performance-no-int-to-ptr): handles as the client wrote them
    const auto take = [&](unsigned long long value, HANDLE &mine) {
        return DuplicateHandle(starterProcess, reinterpret_cast<HANDLE>(value), self, &mine, 0,
                               FALSE, DUPLICATE_SAME_ACCESS) != 0;
    };
    // NOLINTEND(performance-no-int-to-ptr)
    if (!take(errValue, err) || !take(outValue, out) || !take(eventValue, starterEvent)) {
        for (HANDLE handle : {err, out, starterEvent}) {
            if (handle != nullptr) {
                (void)CloseHandle(handle);
            }
        }
        starterEvent = nullptr;
        (void)CloseHandle(starterProcess);
        starterProcess = nullptr;
        return false;
    }
    // Until it listens, the owner's standard output and error are the
    // client's.
    for (const auto &[handle, number] : {std::pair{out, 1}, std::pair{err, 2}}) {
        const int fd =
            _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd >= 0) {
            (void)_dup2(fd, number);
            (void)_close(fd);
        }
    }
    const int null = _open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (null >= 0) {
        (void)_dup2(null, 0);
        (void)_close(null);
    }
    // A process started without standard handles has C streams that
    // belong to no descriptor (msvcrt marks them -2); they are the three
    // descriptors now.
    for (int number = 0; number < 3; ++number) {
        FILE *const stream = number == 0 ? stdin : number == 1 ? stdout : stderr;
        if (_fileno(stream) != number) {
            stream->_file = number;
        }
    }
    return true;
}

void TellStarter() {
    if (starterEvent != nullptr) {
        (void)SetEvent(starterEvent);
        (void)CloseHandle(starterEvent);
        starterEvent = nullptr;
    }
    if (starterProcess != nullptr) {
        (void)CloseHandle(starterProcess);
        starterProcess = nullptr;
    }
}

int HideStdin() {
    const int saved = _dup(0);
    (void)_close(0);
    return saved;
}

void RestoreStdin(int saved) {
    (void)_dup2(saved, 0);
    (void)_close(saved);
}

ErrorCapture::~ErrorCapture() {
    if (fd_ >= 0) {
        (void)_close(fd_);
    }
}

bool ErrorCapture::Open(const Endpoint &endpoint, std::string &error) {
    const std::string path = endpoint.log.substr(0, endpoint.log.size() - 4) + "-" +
                             std::to_string(ProcessId()) + ".err";
    // Gone with the last handle to it (this process's end).
    fd_ =
        _open(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT,
              _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        error = "cannot keep the owner's standard error in " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void ErrorCapture::Install() {
    // The client's pipes close here: it has read the start's messages.
    const int null = _open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (null >= 0) {
        (void)_dup2(null, 1);
        (void)_close(null);
    }
    (void)_dup2(fd_, 2);
}

std::string ErrorCapture::Take() {
    const long size = _lseek(fd_, 0, SEEK_END);
    if (size <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    (void)_lseek(fd_, 0, SEEK_SET);
    const int got = _read(fd_, text.data(), static_cast<unsigned>(size));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    (void)_chsize(fd_, 0);
    (void)_lseek(fd_, 0, SEEK_SET);
    return text;
}

LogFile::~LogFile() {
    if (fd_ >= 0) {
        (void)_close(fd_);
    }
}

bool LogFile::Open(const std::string &path, long long limitBytes, std::string &error) {
    fd_ = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        error = "cannot open the owner's log " + path + ": " + std::strerror(errno);
        return false;
    }
    if (_lseek(fd_, 0, SEEK_END) > limitBytes) {
        (void)_chsize(fd_, 0);
    }
    return true;
}

void LogFile::Write(const std::string &text) {
    if (fd_ >= 0) {
        // A log that cannot be written says nothing.
        (void)_write(fd_, text.data(), static_cast<unsigned>(text.size()));
    }
}

} // namespace kovctl::owner
