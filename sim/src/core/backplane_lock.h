// The one lock around the simulated backplane. Every C entry point (the SDK's
// port entries and the control API) holds it for its whole call, so each
// entry runs whole against the slots, the trace, the waveform and the files,
// whichever thread calls. Nothing inside the simulator takes it again: it is
// not recursive.
#pragma once

#if !defined(_WIN32) && __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define ULVEX_SIM_KNOWS_SOLE_THREAD 1
#endif

#include <atomic>
#include <cstdint>

namespace ulvex::sim {

class BackplaneGuard {
  public:
    BackplaneGuard() { Lock(); }
    ~BackplaneGuard() { Unlock(); }
    BackplaneGuard(const BackplaneGuard &) = delete;
    BackplaneGuard &operator=(const BackplaneGuard &) = delete;
    BackplaneGuard(BackplaneGuard &&) = delete;
    BackplaneGuard &operator=(BackplaneGuard &&) = delete;

  private:
    // One word: free, held, or held while a thread may wait for it, taken
    // and freed inline with one compare-and-exchange and one exchange; a
    // thread that finds it held sleeps until it is freed (Wait, Wake). On
    // Linux, while the process has one thread (the C library's
    // __libc_single_threaded, cleared before a second thread starts), a
    // plain store takes and frees it, as the C library's own mutex does.
    // A pthread mutex's pair of calls took about a third of a read through
    // the drivers on Linux, and more on i686.
    enum : int32_t { FREE = 0, HELD = 1, WAITED = 2 };
    static std::atomic<int32_t> state;

    static bool SoleThread() {
#if defined(ULVEX_SIM_KNOWS_SOLE_THREAD)
        return __libc_single_threaded != 0;
#else
        return false; // Windows, or a C library older than glibc 2.32
#endif
    }
    static void Lock() {
        if (SoleThread()) {
            state.store(HELD, std::memory_order_relaxed);
            return;
        }
        int32_t seen = FREE;
        if (!state.compare_exchange_strong(seen, HELD, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            Wait(seen);
        }
    }
    static void Unlock() {
        if (SoleThread()) {
            state.store(FREE, std::memory_order_relaxed);
            return;
        }
        // Sequentially consistent, so that the test for a sleeper in Wake
        // comes after the word is free.
        if (state.exchange(FREE) == WAITED) {
            Wake();
        }
    }
    // Takes the word, found as seen, once it is free.
    static void Wait(int32_t seen);
    static void Wake();
};

} // namespace ulvex::sim
