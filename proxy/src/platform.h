// What the proxy needs from the system, one implementation per platform
// (platform_posix.cpp, platform_win32.cpp): the SDK loaded by full path,
// the clock, thread numbers, the trace file's mapping, and messages where
// an engineer finds them. Windows: only KERNEL32 functions that XP has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings.h"

namespace kov::trace_proxy {

// The proxy's own file, by its full path.
bool OwnPath(Path &path);
// Whether a and b name one existing file (by its identity, not its name).
bool SameFile(const char *a, const char *b);
// The platform SDK's usual place.
void DefaultSdkPath(Path &path);
// An environment variable's value into value; false when it is not set.
bool GetEnvironment(const char *name, Path &value);
// Reads up to size - 1 bytes of the file at path into buffer; the count read,
// or -1 when the file is not there (0 with error filled when it cannot be
// read).
long ReadSmallFile(const char *path, char *buffer, std::size_t size, Message &error);

// The SDK module at path, loaded by that path alone; null with the reason
// in error. ownEntry: a function of the proxy, to tell the proxy itself.
void *LoadSdk(const char *path, const void *ownEntry, Message &error);
// An export of the module: by name, or by ordinal where name is null.
void *FindExport(void *module, const char *name, uint32_t ordinal);

// Microseconds of a monotonic clock since StartClock().
void StartClock();
uint64_t MonotonicMicros();
uint64_t ThreadNumber();
// Lets another thread run.
void YieldThread();

// The trace file, mapped whole for writing.
struct MappedFile {
    char *bytes = nullptr;
    std::size_t size = 0;
    intptr_t handle = -1;  // the file
    intptr_t mapping = -1; // Windows: the mapping object
};
// Creates or empties path, locked against other writers, reserves size
// bytes on disk and maps them. false with the reason in error.
bool MapTraceFile(const char *path, std::size_t size, MappedFile &file, Message &error);
// Writes the mapping out, unmaps it and cuts the file to used bytes. false
// with the reason in error.
bool CloseTraceFile(MappedFile &file, std::size_t used, Message &error);

// Tells an engineer: standard error, the debugger's output where there is
// one, and a line appended to logPath.
void Report(const char *logPath, const char *text);
// The last line of the log at logPath into line ("" when none).
void LastLogLine(const char *logPath, Message &line);

} // namespace kov::trace_proxy
