// The simulated backplane's control functions, found at run time in the SDK
// library the drivers loaded. The controller's own SDK has none of them, so
// kovctl never imports them: a missing function is an answer, not a link
// error.
#pragma once

namespace kovctl {

using SimFunction = void (*)();

// Whether the loaded SDK is the simulated backplane at all.
bool SimulatorPresent();
// The control function name, or null when the loaded SDK has none.
SimFunction FindSimFunction(const char *name);

template <typename Function> Function SimCast(SimFunction function) {
    return reinterpret_cast<Function>(function);
}

template <typename Function> Function SimNamed(const char *name) {
    return SimCast<Function>(FindSimFunction(name));
}

} // namespace kovctl

// The control function name, typed by its declaration in the simulator's
// header (only the type is taken from it), or null: the name is spelt once.
// cppcheck-suppress [misra-c2012-20.10]
#define KOVCTL_SIM(name) ::kovctl::SimNamed<decltype(&(name))>(#name)

namespace kovctl {} // namespace kovctl
