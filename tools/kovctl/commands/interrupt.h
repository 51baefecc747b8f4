// Ctrl-C ends kovctl as a normal end does, so that what must be done at the
// end (a simulated session is saved then) is done: the signal only sets a
// flag, a read waiting for input returns, and loops look at the flag.
#pragma once

#include <chrono>

namespace kovctl {

// Installs the handler for the whole run.
void CatchInterrupts();
// For a program that serves until told to end: SIGTERM and SIGHUP (a
// closed terminal) on Linux, the console's close, logoff and shutdown
// events on Windows end it as Ctrl-C does, so that it ends the normal way.
void CatchEndRequests();
// Long commands ask between their slices; in an owner (owner/) the probe
// serves other clients' commands there and tells whether the command's own
// client pressed Ctrl-C.
bool Interrupted();
void SetInterruptProbe(bool (*probe)());
// Also run between a long command's slices, before the probe: the panel's
// server, open in this process, answers its requests there. It must not
// run a long command itself.
void SetSliceHook(void (*hook)());
// Forgets an interrupt that has been answered (a watch that ended on it).
void ClearInterrupt();
// Waits for duration, or less when interrupted (a long watch interval).
void SleepUnlessInterrupted(std::chrono::milliseconds duration);

} // namespace kovctl
