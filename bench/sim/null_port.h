// The floor a simulated port access is measured against: calls with the
// SDK's signatures that do nothing, in a shared library of their own so that
// they cross the same library boundary as the simulator's entries, once
// bare and once around one uncontended lock pair.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define BENCH_NULL_PORT_API
#else
#define BENCH_NULL_PORT_API __attribute__((visibility("default")))
#endif

extern "C" {
BENCH_NULL_PORT_API int32_t bench_null_inp(uint32_t address);
BENCH_NULL_PORT_API int32_t bench_null_outp(uint32_t address, uint32_t value);
BENCH_NULL_PORT_API int32_t bench_locked_inp(uint32_t address);
BENCH_NULL_PORT_API int32_t bench_locked_outp(uint32_t address, uint32_t value);
}
