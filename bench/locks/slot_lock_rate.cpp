// Two threads each taking and giving back the lock of a slot of its own, on
// neighbouring slots (1 and 2) and on far ones (1 and 5), timed side by side
// in one run, several times, alternating. Slots that never share a holder
// should cost the same whether they are neighbours or not.
//
// Output, one line per case: "<case> min <ns> median <ns>", ns per lock and
// unlock pair of one thread while the other runs too; then
// "neighbour/far min <ratio> median <ratio>".
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "slot_lock.h"

namespace {

constexpr std::size_t RUNS = 9;
constexpr uint32_t PAIRS = 2000000;
constexpr int32_t FIRST_SLOT = 1;

using Clock = std::chrono::steady_clock;

void Pairs(int32_t slot, const std::atomic<bool> &go) {
    while (!go.load(std::memory_order_acquire)) {
    }
    for (uint32_t i = 0; i < PAIRS; ++i) {
        kov::LockSlot(slot);
        kov::UnlockSlot(slot);
    }
}

// Wall time of both threads' pairs, per pair of one thread.
double NsPerPair(int32_t other) {
    std::atomic<bool> go{false};
    std::thread first(Pairs, FIRST_SLOT, std::cref(go));
    std::thread second(Pairs, other, std::cref(go));
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    first.join();
    second.join();
    const std::chrono::duration<double, std::nano> wall = Clock::now() - start;
    return wall.count() / PAIRS;
}

struct Figures {
    double min;
    double median;
};

Figures Summary(std::array<double, RUNS> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[RUNS / 2]};
}

} // namespace

int main() {
    std::array<double, RUNS> neighbours{};
    std::array<double, RUNS> far{};
    std::array<double, RUNS> ratios{};
    for (std::size_t run = 0; run < RUNS; ++run) {
        neighbours[run] = NsPerPair(FIRST_SLOT + 1);
        far[run] = NsPerPair(FIRST_SLOT + 4);
        ratios[run] = neighbours[run] / far[run];
    }
    const Figures n = Summary(neighbours);
    const Figures f = Summary(far);
    const Figures r = Summary(ratios);
    std::printf("neighbours min %.2f median %.2f\n", n.min, n.median);
    std::printf("far min %.2f median %.2f\n", f.min, f.median);
    std::printf("neighbour/far min %.2f median %.2f\n", r.min, r.median);
    return 0;
}
