#include "commands/sim_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kovctl {

namespace {

// Every simulator has had it from the start.
constexpr char PROBE[] = "ulvex_sim_reset";

} // namespace

SimFunction FindSimFunction(const char *name) {
#if defined(_WIN32)
    // Already loaded by the driver DLLs, which import from it.
    HMODULE sdk = GetModuleHandleA("UlvexSDK.dll");
    if (sdk == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<SimFunction>(GetProcAddress(sdk, name));
#else
    return reinterpret_cast<SimFunction>(dlsym(RTLD_DEFAULT, name));
#endif
}

bool SimulatorPresent() {
    return FindSimFunction(PROBE) != nullptr;
}

} // namespace kovctl
