/*
 * Decides whether two paths lead to one file by asking the system about them. SameFile looks up
 * both identities first, and only when neither can be had does it split the paths and compare
 * names and folders. Each platform branch supplies the same three pieces (separators, identity
 * lookup, name comparison), so the rest is written once. Nothing is cached, so an answer holds for
 * the moment of the call.
 */
#include "file_identity.h"

#include <cstdint>
#include <optional>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace ulvex::sim {

namespace {

// A file number is unique only within its device, so equality needs both fields.
struct Identity {
    uint64_t device;
    uint64_t file;
    bool operator==(const Identity &) const = default;
};

#if defined(_WIN32)

constexpr std::string_view SEPARATORS = "/\\";

std::optional<Identity> IdentityOf(const std::string &path) {
    // Backup semantics let a folder be opened too; no access is asked for.
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The result is kept so that the handle is closed whether or not the query worked.
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) {
        return std::nullopt;
    }
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined; halves 1 and 2 give
    // 0x100000002.
    return Identity{info.dwVolumeSerialNumber,
                    (uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow};
}

bool SameName(const std::string &a, const std::string &b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

#else

constexpr std::string_view SEPARATORS = "/";

std::optional<Identity> IdentityOf(const std::string &path) {
    struct stat status {};
    // stat follows links, so a link gets its target's identity. Any failure gives no identity, not
    // just a missing file.
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return Identity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

bool SameName(const std::string &a, const std::string &b) {
    return a == b;
}

#endif

// The folder a path names its file in, and the file's name.
std::pair<std::string, std::string> Split(const std::string &path) {
    const std::size_t last = path.find_last_of(SEPARATORS);
    if (last == std::string::npos) {
#if defined(_WIN32)
        if (path.size() >= 2 && path[1] == ':') {
            return {path.substr(0, 2), path.substr(2)}; // "C:name", drive-relative
        }
#endif
        return {".", path};
    }
    // The folder keeps its separator: "a/s.txt" gives "a/" and "s.txt". On Windows a bare "C:"
    // would mean the drive's current folder, not its root.
    return {last == 0 ? path.substr(0, 1) : path.substr(0, last + 1), path.substr(last + 1)};
}

} // namespace

bool SameFile(const std::string &a, const std::string &b) {
    const auto fileA = IdentityOf(a);
    const auto fileB = IdentityOf(b);
    // If only one path has an identity, the optionals differ and the answer is false.
    if (fileA || fileB) {
        return fileA == fileB;
    }
    const auto [folderA, nameA] = Split(a);
    const auto [folderB, nameB] = Split(b);
    if (!SameName(nameA, nameB)) {
        return false;
    }
    const auto idA = IdentityOf(folderA);
    // idA is tested first because two empty optionals compare equal, which would make two unknown
    // folders one.
    return idA && idA == IdentityOf(folderB);
}

} // namespace ulvex::sim
