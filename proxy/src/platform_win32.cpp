// The proxy's system layer on Windows: KERNEL32 functions that XP has, and
// nothing from the C++ library that would bring in another DLL.
#include <windows.h>

#include "platform.h"

namespace kov::trace_proxy {

namespace {

// Set by SetOwnModule from DllMain before Start runs. While it is null, GetModuleFileNameA would
// name the program's file and not the proxy's.
HMODULE ownModule = nullptr;
LARGE_INTEGER clockStart{};
// Starts at 1 so that MonotonicMicros never divides by zero, even before StartClock.
uint64_t clockFrequency = 1;

// Callers save GetLastError first and pass it in, since closing a handle may replace it.
// IGNORE_INSERTS is needed because some system texts hold placeholders and no arguments are given
// for them.
void PutLastError(Message &error, DWORD code) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    // System texts end with a full stop and a line break, which would split a log line in two.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' ||
                     text[n - 1] == '.')) {
        --n;
    }
    if (n == 0) {
        error.Put("error ").Number(code);
    } else {
        error.Put(text, n);
    }
}

} // namespace

// Must come before OwnPath and LoadSdk, which both rely on the module handle.
void SetOwnModule(HMODULE module) {
    ownModule = module;
}

bool OwnPath(Path &path) {
    char full[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(ownModule, full, sizeof full);
    // A return value equal to the buffer size means that the path was cut, and XP then leaves out
    // the closing NUL. Such a path is refused, and a good one is copied by its length.
    if (n == 0 || n >= sizeof full) {
        return false;
    }
    path.Clear();
    path.Put(full, n);
    return true;
}

namespace {

// Asks for no access rights and shares everything, so that a file which others hold open, such as
// a loaded DLL, can still be identified.
bool FileIdentity(const char *path, BY_HANDLE_FILE_INFORMATION &info) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return known != FALSE;
}

} // namespace

// The volume's serial number and both halves of the file index must agree, so two spellings of one
// path compare equal. A file that cannot be opened makes the answer false.
bool SameFile(const char *a, const char *b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return FileIdentity(a, first) && FileIdentity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

void DefaultSdkPath(Path &path) {
    char system[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryA(system, sizeof system);
    path.Clear();
    path.Put(system, n < sizeof system ? n : 0).Put("\\UlvexSDK.dll");
}

bool GetEnvironment(const char *name, Path &value) {
    char text[PATH_CHARS];
    // GetEnvironmentVariableA returns 0 both for an empty value and for a missing variable. Only
    // the last error tells them apart, and an old error left standing could make an empty value
    // look missing.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return false;
    }
    value.Clear();
    if (n >= sizeof text) {
        // Too long for a path: keep it too long, so that the check says so.
        for (std::size_t i = 0; i < PATH_CHARS; ++i) {
            value.Put('x');
        }
        return true;
    }
    value.Put(text, n);
    return true;
}

long ReadSmallFile(const char *path, char *buffer, std::size_t size, Message &error) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Only a missing file or folder counts as "not there". Any other failure, such as a
        // sharing conflict, is put into error and gives 0.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return -1;
        }
        error.Put("cannot read ").Put(path).Put(": ");
        PutLastError(error, code);
        return 0;
    }
    DWORD got = 0;
    // One byte is held back for the terminating NUL, so size must be at least 1.
    const BOOL read = ReadFile(file, buffer, static_cast<DWORD>(size - 1), &got, nullptr);
    CloseHandle(file);
    if (read == FALSE) {
        got = 0;
    }
    buffer[got] = '\0';
    return static_cast<long>(got);
}

void *LoadSdk(const char *path, const void * /*ownEntry*/, Message &error) {
    // By this path alone; its own dependencies are looked for beside it.
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        PutLastError(error, GetLastError());
        return nullptr;
    }
    // Loading a DLL that is already loaded returns the same handle, so equal handles mean that the
    // path led back to the proxy. FreeLibrary gives back the extra reference that the load took.
    if (module == ownModule) {
        error.Put("it is this proxy itself");
        FreeLibrary(module);
        return nullptr;
    }
    return reinterpret_cast<void *>(module);
}

// GetProcAddress takes either a name or an ordinal packed into the pointer. With no name and
// ordinal 0 there is nothing to look up, and the result is null.
void *FindExport(void *module, const char *name, uint32_t ordinal) {
    const char *which = name != nullptr ? name : MAKEINTRESOURCEA(ordinal);
    if (name == nullptr && ordinal == 0) {
        return nullptr;
    }
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), which));
}

void StartClock() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Falls back to 1 because the value is used as a divisor.
    clockFrequency = frequency.QuadPart > 0 ? static_cast<uint64_t>(frequency.QuadPart) : 1;
    QueryPerformanceCounter(&clockStart);
}

uint64_t MonotonicMicros() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<uint64_t>(now.QuadPart - clockStart.QuadPart);
    // Whole seconds and the rest are converted apart, because ticks times 1,000,000 would overflow
    // 64 bits after about 21 days at 10 MHz. At that rate 25,000,000 ticks give 2 whole seconds,
    // or 2,000,000 us, plus 5,000,000 remaining ticks, or 500,000 us.
    return ticks / clockFrequency * 1000000u + ticks % clockFrequency * 1000000u / clockFrequency;
}

uint64_t ThreadNumber() {
    return GetCurrentThreadId();
}

void YieldThread() {
    // Gives up the rest of the time slice without a wait; if no other thread is ready, it returns
    // at once.
    Sleep(0);
}

// Opens, sizes and maps in that order; step and code keep the first failure for the message. The
// share mode does the locking: a second writer already fails at the open, before CREATE_ALWAYS can
// empty the file.
bool MapTraceFile(const char *path, std::size_t size, MappedFile &file, Message &error) {
    // Others may read it while it is written, never write it.
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const char *step = "open";
    DWORD code = 0;
    HANDLE mapping = nullptr;
    if (handle == INVALID_HANDLE_VALUE) {
        code = GetLastError();
    } else if ((mapping = CreateFileMappingA(handle, nullptr, PAGE_READWRITE, 0,
                                             static_cast<DWORD>(size), nullptr)) == nullptr) {
        // The mapping makes the file this size: a full disk fails here.
        step = "reserve the space of";
        code = GetLastError();
    } else if (void *bytes = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size)) {
        file.bytes = static_cast<char *>(bytes);
        file.size = size;
        // Both handles are kept open for CloseTraceFile, which has to close them. On failure they
        // are closed below and the file structure is left as it was.
        file.handle = reinterpret_cast<intptr_t>(handle);
        file.mapping = reinterpret_cast<intptr_t>(mapping);
        return true;
    } else {
        step = "map";
        code = GetLastError();
    }
    if (mapping != nullptr) {
        CloseHandle(mapping);
    }
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    error.Put("cannot ").Put(step).Put(" the trace file ").Put(path).Put(": ");
    PutLastError(error, code);
    return false;
}

// Does nothing and returns true when no file is mapped, so it may be called twice. The handles are
// closed whether or not the flush worked.
bool CloseTraceFile(MappedFile &file, std::size_t used, Message &error) {
    if (file.bytes == nullptr) {
        return true;
    }
    // The length 0 means from here to the end of the mapping. The error code is taken at once,
    // before the calls below can replace it.
    bool done = FlushViewOfFile(file.bytes, 0) != FALSE;
    DWORD code = done ? 0 : GetLastError();
    UnmapViewOfFile(file.bytes);
    file.bytes = nullptr;
    // NOLINTBEGIN(performance-no-int-to-ptr): the shared header keeps handles as integers
    CloseHandle(reinterpret_cast<HANDLE>(file.mapping));
    // Windows refuses to shorten a file while a mapping of it exists, so the view and the mapping
    // object had to go first. The cut itself takes two calls: move the file pointer to used, then
    // make that the end of the file.
    auto handle = reinterpret_cast<HANDLE>(file.handle);
    // NOLINTEND(performance-no-int-to-ptr)
    if (done && (SetFilePointer(handle, static_cast<LONG>(used), nullptr, FILE_BEGIN) ==
                     INVALID_SET_FILE_POINTER ||
                 SetEndOfFile(handle) == FALSE)) {
        done = false;
        code = GetLastError();
    }
    CloseHandle(handle);
    if (!done) {
        error.Put("writing the trace file out failed: ");
        PutLastError(error, code);
    }
    return done;
}

// Each of the three places is tried on its own, so a failure of one does not stop the others.
void Report(const char *logPath, const char *text) {
    Message line;
    line.Put("kov trace proxy: ").Put(text).Put("\r\n");
    OutputDebugStringA(line.CStr());
    DWORD written = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // A program without a console may have no standard error, in which case the handle is null.
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        WriteFile(err, line.CStr(), static_cast<DWORD>(line.Size()), &written, nullptr);
    }
    if (logPath[0] == '\0') {
        return;
    }
    // With FILE_APPEND_DATA as the only write right, each write goes to the end of the file.
    // Sharing for writing lets several processes log to the same file.
    HANDLE log = CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        WriteFile(log, line.CStr(), static_cast<DWORD>(line.Size()), &written, nullptr);
        CloseHandle(log);
    }
}

void LastLogLine(const char *logPath, Message &line) {
    line.Clear();
    HANDLE log = CreateFileA(logPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        return;
    }
    char tail[1024];
    const DWORD size = GetFileSize(log, nullptr);
    // Start of the last 1,024 bytes: a log of 5,000 bytes is read from 3,976, a shorter one from
    // 0. A line longer than that loses its beginning.
    const DWORD from = size != INVALID_FILE_SIZE && size > sizeof tail ? size - sizeof tail : 0;
    DWORD got = 0;
    SetFilePointer(log, static_cast<LONG>(from), nullptr, FILE_BEGIN);
    if (ReadFile(log, tail, sizeof tail, &got, nullptr) == FALSE) {
        got = 0;
    }
    CloseHandle(log);
    DWORD stop = got;
    // Report ends its lines with a carriage return and a newline, so both are stripped here.
    while (stop > 0 && (tail[stop - 1] == '\n' || tail[stop - 1] == '\r')) {
        --stop;
    }
    DWORD start = stop;
    while (start > 0 && tail[start - 1] != '\n') {
        --start;
    }
    line.Put(tail + start, stop - start);
}

} // namespace kov::trace_proxy
