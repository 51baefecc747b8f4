#include "slot_lock.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <atomic>

#include <pthread.h>
#endif

namespace kov {

namespace {

// Each slot's lock record fills a cache line of its own (64 bytes on the
// x86 controllers and hosts): records that shared a line would make
// threads on neighbouring slots wait for each other's writes to it.
constexpr std::size_t CACHE_LINE = 64;

#if defined(_WIN32)

// The drivers run on Windows XP, so neither SRW locks nor condition
// variables are there, and a critical section or an event would need
// set-up at load or a kernel object made on first use. This lock is one
// word: the owning thread's id, 0 while free, taken with an interlocked
// compare-and-exchange.
struct alignas(CACHE_LINE) SlotLockState {
    volatile LONG owner; // thread id of the holder; 0: free
    LONG depth;          // how often the holder has taken it; only it touches this
};

SlotLockState slotLocks[SLOT_COUNT]; // zero: every slot free

// About 10 to 50 us of spinning, of the order of a whole register sequence
// on a module, so that on a multi-core controller a waiter mostly gets the
// slot without giving up its time slice.
constexpr unsigned SPIN_LIMIT = 1024;

bool TryTake(SlotLockState &lock, LONG self) {
    return lock.owner == 0 && InterlockedCompareExchange(&lock.owner, self, 0) == 0;
}

#else

// Linux: the C run-time's mutex, statically initialised, with the holder
// noted beside it to let the holder take it again.
struct alignas(CACHE_LINE) SlotLockState {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<pthread_t> owner{}; // the holder; only its own thread ever sees itself here
    uint32_t depth = 0;             // only the holder touches this
};

constinit SlotLockState slotLocks[SLOT_COUNT];

#endif

static_assert(sizeof(SlotLockState) % CACHE_LINE == 0);

SlotLockState &LockOf(int32_t slot) {
    return slotLocks[static_cast<std::size_t>(slot)];
}

} // namespace

#if defined(_WIN32)

void LockSlot(int32_t slot) {
    SlotLockState &lock = LockOf(slot);
    const auto self = static_cast<LONG>(GetCurrentThreadId());
    if (lock.owner == self) {
        ++lock.depth;
        return;
    }
    // Spin a little, then sleep. Sleep(1) gives up the processor to every
    // ready thread, whatever its priority, so a lower-priority holder on a
    // single-core controller runs on and frees the slot. Sleep(0) or
    // SwitchToThread would not: the first yields only to threads of equal
    // priority, the second makes no promise about lower ones, and the
    // waiter would spin while the holder never runs.
    for (unsigned spins = 0; !TryTake(lock, self); ++spins) {
        if (spins < SPIN_LIMIT) {
            YieldProcessor();
        } else {
            Sleep(1);
        }
    }
    lock.depth = 1;
}

void UnlockSlot(int32_t slot) {
    SlotLockState &lock = LockOf(slot);
    if (--lock.depth == 0) {
        // A full barrier: every access of the holder is done before the slot is free.
        InterlockedExchange(&lock.owner, 0);
    }
}

#else

void LockSlot(int32_t slot) {
    SlotLockState &lock = LockOf(slot);
    const pthread_t self = pthread_self();
    if (pthread_equal(lock.owner.load(std::memory_order_relaxed), self) != 0) {
        ++lock.depth;
        return;
    }
    pthread_mutex_lock(&lock.mutex);
    lock.owner.store(self, std::memory_order_relaxed);
    lock.depth = 1;
}

void UnlockSlot(int32_t slot) {
    SlotLockState &lock = LockOf(slot);
    if (--lock.depth == 0) {
        lock.owner.store(pthread_t{}, std::memory_order_relaxed);
        pthread_mutex_unlock(&lock.mutex);
    }
}

#endif

} // namespace kov
