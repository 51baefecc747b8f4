#include "commands/sim_library.h"

#if defined(_WIN32)
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#else
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace kovctl {

namespace {

// Every simulator has had it from the start.
constexpr char PROBE[] = "ulvex_sim_reset";

#if defined(_WIN32)
// The module named UlvexSDK.dll that has the control functions. With a
// trace proxy in front of the SDK two modules have that name, and the
// simulator may be the one behind the proxy, so each is asked in turn
// rather than the one GetModuleHandle picks.
HMODULE FindSimulator() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    HMODULE found = nullptr;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more != FALSE && found == nullptr;
         more = Module32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szModule, "UlvexSDK.dll") == 0 &&
            GetProcAddress(entry.hModule, PROBE) != nullptr) {
            found = entry.hModule;
        }
    }
    CloseHandle(snapshot);
    return found;
}
#else
// The library that has the control functions: found in the global scope,
// or else a libUlvexSDK.so that a trace proxy loaded for itself.
int FindBehindProxy(dl_phdr_info *info, size_t /*size*/, void *data) {
    const char *slash = std::strrchr(info->dlpi_name, '/');
    const char *base = slash != nullptr ? slash + 1 : info->dlpi_name;
    if (std::strncmp(base, "libUlvexSDK.so", 14) != 0) {
        return 0;
    }
    void *library = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr && dlsym(library, PROBE) != nullptr) {
        *static_cast<void **>(data) = library;
        return 1;
    }
    if (library != nullptr) {
        dlclose(library);
    }
    return 0;
}

void *FindSimulator() {
    // The program's own handle: its look-ups search the global scope.
    void *global = dlopen(nullptr, RTLD_NOW);
    if (global != nullptr && dlsym(global, PROBE) != nullptr) {
        return global;
    }
    void *library = nullptr;
    dl_iterate_phdr(&FindBehindProxy, &library);
    return library;
}
#endif

} // namespace

SimFunction FindSimFunction(const char *name) {
    // The modules loaded at start do not change while kovctl runs.
    static const auto simulator = FindSimulator();
    if (simulator == nullptr) {
        return nullptr;
    }
#if defined(_WIN32)
    return reinterpret_cast<SimFunction>(GetProcAddress(simulator, name));
#else
    return reinterpret_cast<SimFunction>(dlsym(simulator, name));
#endif
}

bool SimulatorPresent() {
    return FindSimFunction(PROBE) != nullptr;
}

} // namespace kovctl
