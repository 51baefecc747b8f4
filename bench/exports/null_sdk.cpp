// The SDK's three entries doing nothing but answer fixed values.
#include "null_port_values.h"
#include "sdk_imports.h"

extern "C" {

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the SDK's names.
int32_t _kov_inp(uint32_t address) {
    return kov::bench::NullRead(address);
}

int32_t _kov_outp(uint32_t /*address*/, uint32_t /*value*/) {
    return 0;
}

int32_t _kov_slot_limit(void) {
    return kov::bench::SLOT_LIMIT;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

} // extern "C"
