// How many simulated seconds the backplane runs per wall second: the PWM
// module with every channel toggling, and three encoder axes at the top
// rate, each without a waveform. A plain program, built for the host and
// for Windows alike, so that the same code is timed natively and under wine
// back to back (run-rates.sh); Google Benchmark has no Windows build here.
//
// Output, one line each: "pwm <rate>", "encoder <rate>", "encoder/pwm <ratio>".
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "ulvex_sim.h"
#include "workloads.h"

namespace {

constexpr int RUNS = 5;
constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;

using Clock = std::chrono::steady_clock;

template <typename Setup> double Rate(Setup setup, uint64_t duration) {
    std::array<double, RUNS> rates{};
    for (double &rate : rates) {
        bench_sim::EmptyBackplane();
        setup();
        const Clock::time_point start = Clock::now();
        ulvex_sim_advance(duration);
        const std::chrono::duration<double> wall = Clock::now() - start;
        rate = static_cast<double>(duration) / MICROSECONDS_PER_SECOND / wall.count();
    }
    std::sort(rates.begin(), rates.end());
    ulvex_sim_reset();
    return rates[RUNS / 2];
}

} // namespace

int main() {
    const double pwm = Rate(
        [] {
            bench_sim::PreparePwm(bench_sim::PWM_SLOT);
            bench_sim::StartPwm(bench_sim::PWM_SLOT);
        },
        2 * MICROSECONDS_PER_SECOND);
    const double encoder = Rate([] { bench_sim::StartEncoder(bench_sim::ENCODER_SLOT, 1); },
                                MICROSECONDS_PER_SECOND / 5);
    std::printf("pwm %.1f\nencoder %.2f\nencoder/pwm %.4f\n", pwm, encoder, encoder / pwm);
    return 0;
}
