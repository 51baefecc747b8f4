// The controller's lock on Windows: a file in the folder of all users'
// application data, locked (LockFileEx, one byte far beyond what is
// written) by the kovctl that holds the modules, with who it is written at
// its start for the others to read. The system lets the lock go when the
// process ends, however it ends.
#include <windows.h>

#include "machine_lock.h"
#include "pipe_security_windows.h"

namespace kovctl::owner {

namespace {

constexpr DWORD LOCKED_BYTE = 0x7fffffffU;

std::string Variable(const char *name) {
    char value[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string{value} : std::string{};
}

} // namespace

std::string MachineLockPath() {
    if (std::string path = Variable("KOVCTL_BACKPLANE_LOCK"); !path.empty()) {
        return path;
    }
    if (const std::string data = Variable("ProgramData"); !data.empty()) {
        return data + "\\kovctl-backplane.lock";
    }
    if (const std::string users = Variable("ALLUSERSPROFILE"); !users.empty()) {
        return users + "\\Application Data\\kovctl-backplane.lock";
    }
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    return std::string(folder, length < sizeof folder ? length : 0) + "kovctl-backplane.lock";
}

Hold TakeMachineLock(const std::string &ownerName, MachineHolder &holder, std::string &error) {
    const std::string path = MachineLockPath();
    // Every user's kovctl writes its name into it; one that may not write
    // it still locks it (a read is enough for a lock).
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool writable = true;
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        writable = false;
        file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open the backplane's lock " + path + " (Windows error " +
                std::to_string(GetLastError()) + ")";
        return Hold::FAILED;
    }
    OVERLAPPED where{};
    where.Offset = LOCKED_BYTE;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) ==
        0) {
        const DWORD why = GetLastError();
        if (why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING) {
            error = "cannot lock " + path + " (Windows error " + std::to_string(why) + ")";
            (void)CloseHandle(file);
            return Hold::FAILED;
        }
        char text[512] = {};
        DWORD got = 0;
        (void)ReadFile(file, text, sizeof text - 1, &got, nullptr);
        (void)CloseHandle(file);
        const std::string user = ReadHolderLine(std::string(text, got), holder);
        holder.ours = !user.empty() && user == UserSid();
        return Hold::HELD;
    }
    const std::string who =
        HolderLine(ownerName, "user", UserSid(), static_cast<long>(GetCurrentProcessId()));
    DWORD put = 0;
    if (writable) {
        (void)SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        (void)SetEndOfFile(file);
        // Locked all the same when this fails; only the holder's name is missing.
        (void)WriteFile(file, who.data(), static_cast<DWORD>(who.size()), &put, nullptr);
    }
    // Kept open, and so locked, until the process ends.
    return Hold::TAKEN;
}

} // namespace kovctl::owner
