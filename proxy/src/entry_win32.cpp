// The DLL's entry. The proxy finds the SDK while the program loads: an SDK
// it cannot reach fails the load, so the program never starts on a proxy
// that would answer for a missing SDK.
#include <windows.h>

#include "proxy.h"

namespace kov::trace_proxy {
void SetOwnModule(HMODULE module);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        kov::trace_proxy::SetOwnModule(instance);
        return kov::trace_proxy::Start(reinterpret_cast<const void *>(&kov_trace_inp)) ? TRUE
                                                                                       : FALSE;
    case DLL_PROCESS_DETACH:
        kov::trace_proxy::Stop();
        return TRUE;
    default:
        return TRUE;
    }
}
