// Time per call of every export against the null port layer, each beside
// its floor (the same port calls made directly). bench/exports/make_table.py
// turns the JSON output into the table of docs/benchmarks.md.
#include <string>

#include <benchmark/benchmark.h>

#include "export_cases.h"

namespace {

void Run(benchmark::State &state, void (*run)(), size_t portCalls) {
    run(); // the first run settles the library's table
    for (auto _ : state) {
        run();
    }
    state.counters["port_calls"] = static_cast<double>(portCalls);
}

} // namespace

int main(int argc, char **argv) {
    // The library keeps the registered benchmarks until the process ends.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    for (const kov::bench::ExportCase &c : kov::bench::ExportCases()) {
        benchmark::RegisterBenchmark(c.name, Run, c.call, c.portCalls);
        benchmark::RegisterBenchmark((std::string(c.name) + "/floor").c_str(), Run, c.floor,
                                     c.portCalls);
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
