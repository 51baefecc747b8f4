/*
 * Turns SIGINT into a flag for the lifetime of one object, then puts the earlier handler back; the
 * state is file-wide, so instances must not overlap.
 */
#include "interrupt.h"

#include <csignal>
#include <thread>

namespace kovctl {

namespace {

volatile std::sig_atomic_t interrupted = 0;
void (*previous)(int) = SIG_DFL;

extern "C" void OnInterrupt(int /*signal*/) {
    interrupted = 1;
}

// How often a wait looks at the flag.
constexpr std::chrono::milliseconds WAKE{50};

} // namespace

InterruptCatch::InterruptCatch() {
    interrupted = 0;
    previous = std::signal(SIGINT, &OnInterrupt);
}

InterruptCatch::~InterruptCatch() {
    static_cast<void>(std::signal(SIGINT, previous));
}

bool InterruptCatch::Interrupted() {
    return interrupted != 0;
}

void InterruptCatch::Sleep(std::chrono::milliseconds duration) {
    while (duration.count() > 0 && !Interrupted()) {
        // Short steps bound how late the flag is noticed: 120 ms sleeps as 50, 50 and 20.
        const auto step = duration < WAKE ? duration : WAKE;
        std::this_thread::sleep_for(step);
        duration -= step;
    }
}

} // namespace kovctl
