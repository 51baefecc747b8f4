// Entry point of each driver DLL. Loading and unloading do no work of the
// driver's own: its table starts zeroed, and nothing is held that would need
// releasing, so every attach and detach just reports success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
