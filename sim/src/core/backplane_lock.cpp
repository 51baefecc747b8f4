#include "backplane_lock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace ulvex::sim {

namespace {
#if defined(_WIN32)
// One word taken with an interlocked compare-and-exchange, and for waiting
// only, a slim reader/writer lock with a condition variable (Vista and
// later, KERNEL32 only). All statically initialised, so nothing is set up
// at load or left at unload. An uncontended entry costs the two interlocked
// operations: wine's slim lock alone took three times as long.
volatile LONG held = 0;    // 1 while a thread holds the backplane
volatile LONG waiters = 0; // threads in the waiting path
SRWLOCK waitLock = SRWLOCK_INIT;
CONDITION_VARIABLE freed = CONDITION_VARIABLE_INIT;

bool TryTake() {
    return InterlockedCompareExchange(&held, 1, 0) == 0;
}
#else
// Constant-initialised, so it is ready before any static constructor runs.
std::mutex lock;
#endif
} // namespace

#if defined(_WIN32)
void BackplaneGuard::Lock() {
    if (TryTake()) {
        return;
    }
    // Counted as waiting before the word is tried again under waitLock: a
    // holder that frees the word after that try sees the count and takes
    // waitLock to wake, which it gets only once this thread sleeps.
    AcquireSRWLockExclusive(&waitLock);
    InterlockedIncrement(&waiters);
    while (!TryTake()) {
        SleepConditionVariableSRW(&freed, &waitLock, INFINITE, 0);
    }
    InterlockedDecrement(&waiters);
    ReleaseSRWLockExclusive(&waitLock);
}
void BackplaneGuard::Unlock() {
    // A full barrier: the holder's work is done before the word is free,
    // and the count of waiters is read after.
    InterlockedExchange(&held, 0);
    if (waiters != 0) {
        AcquireSRWLockExclusive(&waitLock);
        WakeConditionVariable(&freed);
        ReleaseSRWLockExclusive(&waitLock);
    }
}
#else
void BackplaneGuard::Lock() {
    lock.lock();
}
void BackplaneGuard::Unlock() {
    lock.unlock();
}
#endif

} // namespace ulvex::sim
