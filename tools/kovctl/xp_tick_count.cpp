// Windows only: kovctl.exe on Windows XP. The posix thread library that
// std::thread and std::mutex bring in (libwinpthread, linked statically)
// imports GetTickCount64, which XP's KERNEL32 lacks, so kovctl.exe would
// not start there. This file defines that import's pointer itself, so the
// linker takes it and never pulls in KERNEL32's: it calls GetTickCount64
// where Windows has it (Vista and later) and otherwise carries
// GetTickCount's 32-bit count (which wraps every 49.7 days) into 64 bits.
#include <atomic>
#include <cstdint>

#include <windows.h>

#include "tick_count.h"

namespace {

using TickCount64 = ULONGLONG(WINAPI *)();

// The last count given, so that a wrap shows as a smaller low half. A wrap
// is seen as long as some caller asks within 49.7 days of the last one;
// libwinpthread asks whenever it waits with a timeout.
std::atomic<uint64_t> lastCount{0};

ULONGLONG WINAPI TickCountFromXp() {
    uint64_t previous = lastCount.load();
    for (;;) {
        const uint64_t next = kovctl::CarryTickCount(previous, GetTickCount());
        if (lastCount.compare_exchange_weak(previous, next)) {
            return next;
        }
    }
}

ULONGLONG WINAPI FirstTickCount64();

std::atomic<TickCount64> chosen{FirstTickCount64};

ULONGLONG WINAPI FirstTickCount64() {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): GetProcAddress's type
    auto *system = reinterpret_cast<TickCount64>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64")));
    const TickCount64 use = system != nullptr ? system : TickCountFromXp;
    chosen.store(use);
    return use();
}

ULONGLONG WINAPI KovctlTickCount64() {
    return chosen.load()();
}

} // namespace

// The import pointer of the stdcall GetTickCount64, by its decorated name:
// what the import table would hold.
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
TickCount64 kovctl_tick_count_import __asm__("__imp__GetTickCount64@0") = KovctlTickCount64;
}
