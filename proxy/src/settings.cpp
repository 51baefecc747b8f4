/*
 * Turns the defaults, the settings file's text and the environment values into one checked
 * Settings. ResolveSettings lays them over each other in that order, with ParseSettings reading
 * the file's lines, so a later source replaces an earlier one. Paths are checked only after that:
 * a bad path in the file does not matter when the environment replaces it, while a malformed line
 * or limit fails at once. A fault returns false with its message in error, and settings may then
 * be half filled.
 */
#include "settings.h"

#include <cstring>

namespace kov::trace_proxy {

namespace {

// '\r' counts as a space so that files with CRLF line ends read the same.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// [begin, end) without the spaces around it.
void Trim(const char *&begin, const char *&end) {
    while (begin < end && IsSpace(*begin)) {
        ++begin;
    }
    while (end > begin && IsSpace(end[-1])) {
        --end;
    }
}

// The length is compared first, since the text has no terminating zero; case matters.
bool Is(const char *begin, const char *end, const char *word) {
    const std::size_t size = std::strlen(word);
    return static_cast<std::size_t>(end - begin) == size && std::memcmp(begin, word, size) == 0;
}

bool ParseLimit(const char *begin, const char *end, uint32_t &mib) {
    // Four digits at most keep value below 10000, so it cannot overflow: "0064" is 64, "00064" is
    // refused.
    if (begin == end || end - begin > 4) {
        return false;
    }
    uint32_t value = 0;
    for (const char *c = begin; c < end; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(*c - '0');
    }
    if (value < 1 || value > MAX_LIMIT_MIB) {
        return false;
    }
    mib = value;
    return true;
}

void LimitFault(Message &error, const char *where) {
    error.Put(where)
        .Put(": the trace file's limit must be 1 to ")
        .Number(MAX_LIMIT_MIB)
        .Put(" MiB");
}

} // namespace

bool IsFullPath(const char *path) {
#if defined(_WIN32)
    // The tests run left to right and stop at the first mismatch, so a short string is not read
    // past its zero. "C:x" is not a full path.
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool share = path[0] == '\\' && path[1] == '\\';
    return drive || share;
#else
    return path[0] == '/';
#endif
}

bool ParseSettings(const char *text, std::size_t size, Settings &settings, Message &error) {
    const char *const stop = text + size;
    unsigned number = 0;
    for (const char *line = text; line < stop;) {
        const char *end = line;
        while (end < stop && *end != '\n') {
            ++end;
        }
        // Taken before Trim moves end back, or the next line would begin inside this one's
        // trailing spaces.
        const char *next = end < stop ? end + 1 : end;
        ++number;
        const char *begin = line;
        Trim(begin, end);
        line = next;
        if (begin == end || *begin == '#') {
            continue;
        }
        // The first '=' divides the line, so a value may contain more: "file = a=b" gives a=b.
        const char *equals = begin;
        while (equals < end && *equals != '=') {
            ++equals;
        }
        const char *keyEnd = equals;
        const char *value = equals + 1;
        const char *valueEnd = end;
        if (equals == end) {
            error.Put(SETTINGS_FILE_NAME)
                .Put(':')
                .Number(number)
                .Put(": not a \"key = value\" line");
            return false;
        }
        Trim(begin, keyEnd);
        Trim(value, valueEnd);
        if (Is(begin, keyEnd, "sdk")) {
            // Put appends, hence the Clear; when a key is repeated, its last line holds.
            settings.sdk.Clear();
            settings.sdk.Put(value, static_cast<std::size_t>(valueEnd - value));
            settings.sdkFrom = SETTINGS_FILE_NAME;
        } else if (Is(begin, keyEnd, "file")) {
            settings.file.Clear();
            settings.file.Put(value, static_cast<std::size_t>(valueEnd - value));
        } else if (Is(begin, keyEnd, "limit_mib")) {
            if (!ParseLimit(value, valueEnd, settings.limitMib)) {
                Text<64> where;
                where.Put(SETTINGS_FILE_NAME).Put(':').Number(number);
                LimitFault(error, where.CStr());
                return false;
            }
        } else {
            error.Put(SETTINGS_FILE_NAME).Put(':').Number(number).Put(": unknown setting \"");
            error.Put(begin, static_cast<std::size_t>(keyEnd - begin));
            error.Put("\" (sdk, file, limit_mib)");
            return false;
        }
    }
    return true;
}

bool ResolveSettings(const char *folder, const char *defaultSdk, const char *fileText,
                     std::size_t fileSize, const char *envSdk, const char *envFile,
                     const char *envLimit, Settings &settings, Message &error) {
    // Appends too: settings must come in with empty paths, as Start passes it.
    settings.sdk.Put(defaultSdk);
    settings.file.Put(DEFAULT_TRACE_FILE_NAME);
    if (fileText != nullptr && !ParseSettings(fileText, fileSize, settings, error)) {
        return false;
    }
    if (envSdk != nullptr) {
        settings.sdk.Clear();
        settings.sdk.Put(envSdk);
        settings.sdkFrom = "KOV_TRACE_SDK";
    }
    if (envFile != nullptr) {
        settings.file.Clear();
        settings.file.Put(envFile);
    }
    if (envLimit != nullptr &&
        !ParseLimit(envLimit, envLimit + std::strlen(envLimit), settings.limitMib)) {
        LimitFault(error, "KOV_TRACE_LIMIT");
        return false;
    }
    // Text drops what does not fit without telling, so a path that fills its buffer may have been
    // cut. It is refused: 1022 characters pass, 1023 do not.
    if (settings.sdk.Size() + 1 >= PATH_CHARS || settings.file.Size() + 1 >= PATH_CHARS) {
        error.Put("a path of the settings is longer than ")
            .Number(PATH_CHARS - 2)
            .Put(" characters");
        return false;
    }
    if (!IsFullPath(settings.sdk.CStr())) {
        error.Put("the platform SDK's path \"").Put(settings.sdk.CStr()).Put("\" (from ");
        error.Put(settings.sdkFrom)
            .Put(") is not a full path: the proxy loads the SDK by its full path only");
        return false;
    }
    // Tested before the folder is put in front, which would turn an empty path into the folder
    // itself.
    if (settings.file.Size() == 0) {
        error.Put("the trace file's path is empty");
        return false;
    }
    if (!IsFullPath(settings.file.CStr())) {
        Path full;
        // The folder brings its own slash. Two parts that each fit can be too long together, hence
        // the second length check.
        full.Put(folder).Put(settings.file.CStr());
        if (full.Size() + 1 >= PATH_CHARS) {
            error.Put("the trace file's path is longer than ")
                .Number(PATH_CHARS - 2)
                .Put(" characters");
            return false;
        }
        settings.file = full;
    }
    return true;
}

} // namespace kov::trace_proxy
