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

} // namespace kovctl
