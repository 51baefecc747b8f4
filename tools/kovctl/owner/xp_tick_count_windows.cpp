// kovctl.exe runs on Windows XP, which has no GetTickCount64 (Vista). The
// thread library of the C++ run-time (libwinpthread, linked statically)
// imports it for its timed waits; this definition of the import's pointer
// takes its place, so the program imports GetTickCount instead. It counts
// on at least one call every 49 days, when the 32-bit count wraps.
#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

ULONGLONG WINAPI TickCount64() {
    static std::atomic<uint64_t> last{0};
    uint64_t before = last.load();
    for (;;) {
        const DWORD now = GetTickCount();
        uint64_t high = before & ~UINT64_C(0xFFFFFFFF);
        if (now < static_cast<DWORD>(before)) {
            high += UINT64_C(1) << 32U;
        }
        const uint64_t value = high | now;
        if (value <= before || last.compare_exchange_weak(before, value)) {
            return value <= before ? before : value;
        }
    }
}

} // namespace

// The name the import library gives the pointer on i686.
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
ULONGLONG(WINAPI *kovctl_tick_count_64)() __asm__("__imp__GetTickCount64@0") = &TickCount64;
}
