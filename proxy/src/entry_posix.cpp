// The Linux library's start and end.
#include <unistd.h>

#include "proxy.h"

namespace {

// What the proxy's program ends with when it cannot reach the SDK, before
// any of its code runs (as the simulated backplane with a faulty setting).
constexpr int NOT_STARTED_EXIT_STATUS = 78;

__attribute__((constructor)) void StartProxy() {
    if (!kov::trace_proxy::Start(reinterpret_cast<const void *>(&kov_trace_inp))) {
        _exit(NOT_STARTED_EXIT_STATUS);
    }
}

__attribute__((destructor)) void StopProxy() {
    kov::trace_proxy::Stop();
}

} // namespace
