// Time per call of every export against the null port layer, each beside
// its floor (the same port calls made directly), and in the same run one
// uncontended slot lock and unlock, and two exports called by two threads
// on one slot. bench/exports/make_table.py turns the JSON output into the
// tables of docs/benchmarks.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <benchmark/benchmark.h>

#include "export_cases.h"
#include "kov_Ostrin.h"
#include "null_port_values.h"
#include "slot_lock.h"

namespace {

void Run(benchmark::State &state, void (*run)(), size_t portCalls) {
    run(); // the first run settles the library's table
    for (auto _ : state) {
        run();
    }
    state.counters["port_calls"] = static_cast<double>(portCalls);
}

// One slot's lock taken and given back, with no other thread about.
void LockPair(benchmark::State &state) {
    for (auto _ : state) {
        kov::LockSlot(kov::bench::PWM_SLOT);
        kov::UnlockSlot(kov::bench::PWM_SLOT);
    }
    state.SetItemsProcessed(state.iterations());
}

// Two threads, each on a slot of its own: the first on FIRST_SLOT, the
// other on the slot given, a neighbour or one far off. Calls on different
// slots should not wait for each other, in time as well as in order.
constexpr int32_t FIRST_SLOT = 1;
constexpr int32_t NEIGHBOUR_SLOT = 2;
constexpr int32_t FAR_SLOT = 5;

int32_t SlotOfThread(const benchmark::State &state, int32_t other) {
    return state.thread_index() == 0 ? FIRST_SLOT : other;
}

void LockPairTwoSlots(benchmark::State &state, int32_t other) {
    const int32_t slot = SlotOfThread(state, other);
    for (auto _ : state) {
        kov::LockSlot(slot);
        kov::UnlockSlot(slot);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each thread's count on a cache line of its own, so that only the driver
// can make the threads share one.
struct alignas(64) ThreadCount {
    uint32_t value;
};
ThreadCount threadCounts[2];

void ReadEncoderTwoSlots(benchmark::State &state, int32_t other) {
    const int32_t slot = SlotOfThread(state, other);
    uint32_t *count = &threadCounts[state.thread_index()].value;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kov_Ostrin_Read32BitEncoder(slot, 0, count));
    }
    state.SetItemsProcessed(state.iterations());
}

// Every thread calls the export on the same slot, so each call waits for
// the other thread's; items are calls, of both threads together.
void RunContended(benchmark::State &state, void (*run)()) {
    run();
    for (auto _ : state) {
        run();
    }
    state.SetItemsProcessed(state.iterations());
}

// The exports of the contended case: the longest sequence of each library.
constexpr std::string_view CONTENDED[] = {"kov_Varnel_SetPWMDuty", "kov_Ostrin_Read32BitEncoder"};

} // namespace

int main(int argc, char **argv) {
    // The library keeps the registered benchmarks until the process ends.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    for (const kov::bench::ExportCase &c : kov::bench::ExportCases()) {
        benchmark::RegisterBenchmark(c.name, Run, c.call, c.portCalls);
        benchmark::RegisterBenchmark((std::string(c.name) + "/floor").c_str(), Run, c.floor,
                                     c.portCalls);
    }
    benchmark::RegisterBenchmark("slot_lock_pair", LockPair);
    for (const auto &[name, other] :
         {std::pair{"neighbour_slots", NEIGHBOUR_SLOT}, std::pair{"far_slots", FAR_SLOT}}) {
        benchmark::RegisterBenchmark((std::string("slot_lock_pair/") + name).c_str(),
                                     LockPairTwoSlots, other)
            ->Threads(2)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("kov_Ostrin_Read32BitEncoder/") + name).c_str(),
                                     ReadEncoderTwoSlots, other)
            ->Threads(2)
            ->UseRealTime();
    }
    for (const kov::bench::ExportCase &c : kov::bench::ExportCases()) {
        for (const std::string_view name : CONTENDED) {
            if (name == c.name) {
                benchmark::RegisterBenchmark((std::string(c.name) + "/contended").c_str(),
                                             RunContended, c.call)
                    ->Threads(2)
                    ->UseRealTime();
            }
        }
    }
    // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
