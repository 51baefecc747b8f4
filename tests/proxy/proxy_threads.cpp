// Four threads on two modules through the drivers, for the proxy's tests:
// two on the PWM module in slot 2, two on the encoder module in slot 4,
// each making one call over and over.
//   proxy_threads CALLS   each thread makes CALLS calls, then the program ends
//   proxy_threads loop    the threads run until the program is killed
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "kov_Ostrin.h"
#include "kov_Varnel.h"

namespace {

void Call(int which) {
    int32_t value = 0;
    int32_t inputs[8] = {};
    uint32_t count = 0;
    switch (which) {
    case 0:
        (void)kov_Varnel_GetDI(2, &value, inputs);
        break;
    case 1:
        (void)kov_Varnel_GetFirmwareVersion(2);
        break;
    default:
        (void)kov_Ostrin_Read32BitEncoder(4, which - 2, &count);
        break;
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        return 2;
    }
    const bool loop = std::strcmp(argv[1], "loop") == 0;
    const long calls = loop ? 0 : std::strtol(argv[1], nullptr, 10);
    std::vector<std::thread> threads;
    for (int which = 0; which < 4; ++which) {
        threads.emplace_back([=] {
            for (long i = 0; loop || i < calls; ++i) {
                Call(which);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    return 0;
}
