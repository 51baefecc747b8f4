// Ctrl-C for commands that run on (watch, a long sim advance): while a
// Catch is alive, SIGINT only raises a flag the command looks at between
// steps, so it ends cleanly and says how far it got.
#pragma once

#include <chrono>

namespace kovctl {

class InterruptCatch {
  public:
    InterruptCatch();
    ~InterruptCatch();
    InterruptCatch(const InterruptCatch &) = delete;
    InterruptCatch &operator=(const InterruptCatch &) = delete;

    static bool Interrupted();
    // Waits for duration, or less when interrupted.
    static void Sleep(std::chrono::milliseconds duration);
};

} // namespace kovctl
