// The null port layer's answers, with each call recorded.
#include "recording_sdk.h"

#include "null_port_values.h"
#include "sdk_imports.h"

namespace kov::bench {

std::vector<PortCall> &RecordedCalls() {
    static std::vector<PortCall> calls;
    return calls;
}

} // namespace kov::bench

extern "C" {

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the SDK's names.
int32_t _kov_inp(uint32_t address) {
    kov::bench::RecordedCalls().push_back({'R', address});
    return kov::bench::NullRead(address);
}

int32_t _kov_outp(uint32_t address, uint32_t /*value*/) {
    kov::bench::RecordedCalls().push_back({'W', address});
    return 0;
}

int32_t _kov_slot_limit(void) {
    kov::bench::RecordedCalls().push_back({'L', 0});
    return kov::bench::SLOT_LIMIT;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

} // extern "C"
