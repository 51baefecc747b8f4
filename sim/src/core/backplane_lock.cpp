#include "backplane_lock.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ulvex::sim {

// Constant-initialised, so it is ready before any static constructor runs.
constinit std::atomic<int32_t> BackplaneGuard::state{FREE};

// The word is marked waited before each sleep, so that the holder's Unlock
// wakes a sleeper; a thread that takes it after sleeping takes it marked so,
// as it cannot tell whether another still sleeps (at worst one needless
// wake).
#if defined(_WIN32)
namespace {
// For waiting only: a slim reader/writer lock with a condition variable
// (Vista and later, KERNEL32 only), statically initialised, so nothing is
// set up at load or left at unload. Under wine a pair of the slim lock's
// calls alone took three times as long as taking and freeing the word.
SRWLOCK waitLock = SRWLOCK_INIT;
CONDITION_VARIABLE freed = CONDITION_VARIABLE_INIT;
} // namespace

// The word is marked and tested under waitLock, which Wake takes too: a
// holder that frees it after the test wakes this thread only once it
// sleeps. It is tested again here even when seen was marked already: the
// holder may have freed it, and woken no one, before waitLock was taken.
void BackplaneGuard::Wait(int32_t /*seen*/) {
    AcquireSRWLockExclusive(&waitLock);
    int32_t seen = state.exchange(WAITED, std::memory_order_acquire);
    while (seen != FREE) {
        SleepConditionVariableSRW(&freed, &waitLock, INFINITE, 0);
        seen = state.exchange(WAITED, std::memory_order_acquire);
    }
    ReleaseSRWLockExclusive(&waitLock);
}
void BackplaneGuard::Wake() {
    AcquireSRWLockExclusive(&waitLock);
    WakeConditionVariable(&freed);
    ReleaseSRWLockExclusive(&waitLock);
}
#else
// The sleep is the standard library's wait on the word (a futex).
void BackplaneGuard::Wait(int32_t seen) {
    if (seen != WAITED) {
        seen = state.exchange(WAITED, std::memory_order_acquire);
    }
    while (seen != FREE) {
        state.wait(WAITED, std::memory_order_relaxed);
        seen = state.exchange(WAITED, std::memory_order_acquire);
    }
}
void BackplaneGuard::Wake() {
    state.notify_one();
}
#endif

} // namespace ulvex::sim
