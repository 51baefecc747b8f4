// The proxy's start and end, called by the platform's entry (entry_posix.cpp:
// the library's constructor and destructor; entry_win32.cpp: DllMain).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define KOV_PROXY_CALL __cdecl
#define KOV_PROXY_ENTRY
#else
#define KOV_PROXY_CALL
#define KOV_PROXY_ENTRY __attribute__((visibility("default")))
#endif

extern "C" {
// The traced port entries; the export list gives them the SDK's names.
KOV_PROXY_ENTRY int32_t KOV_PROXY_CALL kov_trace_inp(uint32_t address);
KOV_PROXY_ENTRY int32_t KOV_PROXY_CALL kov_trace_outp(uint32_t address, uint32_t value);
KOV_PROXY_ENTRY int32_t KOV_PROXY_CALL kov_trace_slot_limit(void);
}

namespace kov::trace_proxy {

// Finds the SDK by the settings, binds every export to it and opens the
// trace file, before any of the program's code runs. false (after telling
// the engineer why) when any of it fails: then the program must not start.
// ownEntry tells the proxy from an SDK path that names the proxy itself.
bool Start(const void *ownEntry);
// At a normal end: the trace file cut to what was written, and closed.
void Stop();

} // namespace kov::trace_proxy
