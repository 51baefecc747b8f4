// Where the proxy finds the platform's SDK and puts its trace: the
// environment first, then the settings file beside the proxy, then the
// defaults.
//
//   KOV_TRACE_SDK     sdk = PATH        the platform's SDK, by its full path
//   KOV_TRACE_FILE    file = PATH       the trace file (relative: beside the proxy)
//   KOV_TRACE_LIMIT   limit_mib = N     the trace file's size, 1 to 512 MiB
//
// The settings file (SETTINGS_FILE_NAME) holds "key = value" lines; blank
// lines and lines starting with '#' are passed over. Anything else is a
// fault, and so is an SDK path that is not a full path: the proxy never
// lets the search path pick the SDK.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text.h"

namespace kov::trace_proxy {

inline constexpr std::size_t PATH_CHARS = 1024;
using Path = Text<PATH_CHARS>;
using Message = Text<2048>;

inline constexpr const char *SETTINGS_FILE_NAME = "kov-trace.cfg";
inline constexpr const char *DEFAULT_TRACE_FILE_NAME = "kov-trace.txt";
inline constexpr const char *LOG_FILE_NAME = "kov-trace.log";
inline constexpr uint32_t DEFAULT_LIMIT_MIB = 64;
inline constexpr uint32_t MAX_LIMIT_MIB = 512;

struct Settings {
    Path sdk;
    const char *sdkFrom = "the default"; // where the SDK's path came from
    Path file;
    uint32_t limitMib = DEFAULT_LIMIT_MIB;
};

// Whether path is a full path on this platform (C:\..., \\server\... on
// Windows; /... elsewhere).
bool IsFullPath(const char *path);

// Reads the settings file's text (size bytes, no terminating zero needed)
// into settings, over what it holds. false with the fault in error.
bool ParseSettings(const char *text, std::size_t size, Settings &settings, Message &error);

// Fills settings: defaults, then the file's text (file_text may be null:
// no settings file), then the environment values (null: not set), and
// resolves a relative trace file against folder. false with the fault in
// error.
bool ResolveSettings(const char *folder, const char *defaultSdk, const char *fileText,
                     std::size_t fileSize, const char *envSdk, const char *envFile,
                     const char *envLimit, Settings &settings, Message &error);

} // namespace kov::trace_proxy
