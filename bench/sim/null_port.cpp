/*
 * Calls that ignore their arguments and return 0; the locked pair shares one mutex, so a read and
 * a write also exclude each other.
 */
#include "null_port.h"

#include <mutex>

namespace {
std::mutex lock;
} // namespace

extern "C" {

int32_t bench_null_inp(uint32_t address) {
    (void)address;
    return 0;
}

int32_t bench_null_outp(uint32_t address, uint32_t value) {
    (void)address;
    (void)value;
    return 0;
}

int32_t bench_locked_inp(uint32_t address) {
    // The guard holds the lock until the return.
    const std::lock_guard<std::mutex> held(lock);
    (void)address;
    return 0;
}

int32_t bench_locked_outp(uint32_t address, uint32_t value) {
    const std::lock_guard<std::mutex> held(lock);
    (void)address;
    (void)value;
    return 0;
}

} // extern "C"
