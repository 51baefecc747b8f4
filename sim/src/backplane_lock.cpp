#include "backplane_lock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace ulvex::sim {

namespace {
#if defined(_WIN32)
// A slim reader/writer lock (Vista and later, KERNEL32 only): statically
// initialised, so it needs no set-up at load and leaves nothing at unload.
SRWLOCK lock = SRWLOCK_INIT;
#else
// Constant-initialised, so it is ready before any static constructor runs.
std::mutex lock;
#endif
} // namespace

#if defined(_WIN32)
void BackplaneGuard::Lock() {
    AcquireSRWLockExclusive(&lock);
}
void BackplaneGuard::Unlock() {
    ReleaseSRWLockExclusive(&lock);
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
