#include "commands/interrupt.h"

#include <csignal>
#include <thread>

namespace kovctl {

namespace {

volatile std::sig_atomic_t interrupted = 0;
bool (*interruptProbe)() = nullptr;
void (*sliceHook)() = nullptr;

extern "C" void OnInterrupt(int /*signal*/) {
    interrupted = 1;
}

} // namespace

#if defined(_WIN32)

void CatchInterrupts() {
    static_cast<void>(std::signal(SIGINT, &OnInterrupt));
}

} // namespace kovctl

#include <windows.h>

namespace kovctl {

namespace {

// Windows ends the process when the handler of a close, logoff or shutdown
// event returns (or after a few seconds): it waits for the program to end
// on its own first, which ends this thread too.
constexpr DWORD END_GRACE_MS = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    interrupted = 1;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        Sleep(END_GRACE_MS);
    }
    return TRUE;
}

} // namespace

void CatchEndRequests() {
    static_cast<void>(SetConsoleCtrlHandler(&OnConsoleEvent, TRUE));
}

#else

} // namespace kovctl

#include <signal.h>

namespace kovctl {

void CatchInterrupts() {
    // Without SA_RESTART: a read of standard input returns at once.
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    static_cast<void>(sigaction(SIGINT, &action, nullptr));
}

void CatchEndRequests() {
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    static_cast<void>(sigaction(SIGTERM, &action, nullptr));
    static_cast<void>(sigaction(SIGHUP, &action, nullptr));
}

#endif

bool Interrupted() {
    if (sliceHook != nullptr) {
        sliceHook();
    }
    const bool probed = interruptProbe != nullptr && interruptProbe();
    return probed || interrupted != 0;
}

void SetInterruptProbe(bool (*probe)()) {
    interruptProbe = probe;
}

void SetSliceHook(void (*hook)()) {
    sliceHook = hook;
}

void ClearInterrupt() {
    interrupted = 0;
}

void SleepUnlessInterrupted(std::chrono::milliseconds duration) {
    // Short naps: a sleep the signal wakes is resumed by the library.
    constexpr std::chrono::milliseconds NAP{50};
    while (duration.count() > 0 && !Interrupted()) {
        const auto nap = duration < NAP ? duration : NAP;
        std::this_thread::sleep_for(nap);
        duration -= nap;
    }
}

} // namespace kovctl
