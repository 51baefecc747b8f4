// Time per call of every export against the null port layer, each beside
// its floor (the same port calls made directly), and in the same run one
// uncontended slot lock and unlock, and two exports called by two threads
// on one slot. bench/exports/make_table.py turns the JSON output into the
// tables of docs/benchmarks.md.
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "export_cases.h"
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
