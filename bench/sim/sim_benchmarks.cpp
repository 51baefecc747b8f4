// How fast the simulated backplane answers port accesses, and how fast it
// runs virtual time with every PWM channel toggling into a waveform file.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "kov_Varnel.h"
#include "null_entry.h"
#include "sdk_imports.h"
#include "ulvex_sim.h"

namespace {

constexpr int32_t SLOT = 2;
constexpr uint32_t SLOT_BASE = 0x2000u + 0x800u * SLOT;
constexpr uint32_t REG_HIGH_COUNT = 8;
// Register accesses of one kov_Varnel_SetPWMDuty call: its check, then a
// configuration and a counts commit.
constexpr int64_t ACCESSES_PER_SET_DUTY = 1 + 4 + 7;

void PlacePwm(const benchmark::State &state) {
    ulvex_sim_reset();
    ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
    ulvex_sim_trace_enable(static_cast<int32_t>(state.range(0)));
}

void TraceLabel(benchmark::State &state) {
    state.SetLabel(state.range(0) != 0 ? "trace on" : "trace off");
}

// One write to a channel register: the bus decode, the trace, the latch.
void BM_PortWrite(benchmark::State &state) {
    PlacePwm(state);
    _kov_outp(SLOT_BASE + 7, 0x01);
    uint32_t value = 0;
    for (auto _ : state) {
        _kov_outp(SLOT_BASE + REG_HIGH_COUNT, value++);
    }
    state.SetItemsProcessed(state.iterations());
    TraceLabel(state);
    ulvex_sim_reset();
}
BENCHMARK(BM_PortWrite)->Arg(1)->Arg(0);

void BM_PortRead(benchmark::State &state) {
    PlacePwm(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_kov_inp(SLOT_BASE));
    }
    state.SetItemsProcessed(state.iterations());
    TraceLabel(state);
    ulvex_sim_reset();
}
BENCHMARK(BM_PortRead)->Arg(1)->Arg(0);

// What a port write is measured against: the same call into a library that
// does nothing, and that plus one uncontended lock pair of the backplane's
// own lock.
void BM_NullEntry(benchmark::State &state) {
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(null_entry_outp(SLOT_BASE + REG_HIGH_COUNT, value++));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NullEntry);

void BM_NullEntryLocked(benchmark::State &state) {
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(null_entry_locked_outp(SLOT_BASE + REG_HIGH_COUNT, value++));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NullEntryLocked);

// The driver's own sequence: 12 accesses per call, counted as items.
void BM_DriverSetPWMDuty(benchmark::State &state) {
    PlacePwm(state);
    uint32_t hertz = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kov_Varnel_SetPWMDuty(SLOT, 0, hertz, 50));
        hertz = hertz % 100000 + 1;
    }
    state.SetItemsProcessed(state.iterations() * ACCESSES_PER_SET_DUTY);
    TraceLabel(state);
    ulvex_sim_reset();
}
BENCHMARK(BM_DriverSetPWMDuty)->Arg(1)->Arg(0);

// One simulated second of all 8 channels running, channel n at (n + 1) kHz
// and 50 %: 72,000 output edges. Argument 1: into a waveform file.
void BM_EightChannelsOneSecond(benchmark::State &state) {
    const std::string path = "sim_benchmark.vcd";
    for (auto _ : state) {
        state.PauseTiming();
        ulvex_sim_reset();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
        ulvex_sim_trace_enable(0);
        for (int32_t channel = 0; channel < 8; ++channel) {
            kov_Varnel_SetPWMCountMode(SLOT, channel, 0);
            kov_Varnel_SetPWMDuty(SLOT, channel, 1000u * static_cast<uint32_t>(channel + 1), 50);
            kov_Varnel_SetSyncChannel(SLOT, channel, 1);
        }
        if (state.range(0) != 0 && ulvex_sim_vcd_open(path.c_str()) != 0) {
            state.SkipWithError("cannot write the waveform file");
            break;
        }
        kov_Varnel_SyncStart(SLOT);
        state.ResumeTiming();
        ulvex_sim_advance(1000000);
        ulvex_sim_vcd_close();
    }
    state.counters["edges"] = benchmark::Counter(72000.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) != 0 ? "VCD on" : "VCD off");
    ulvex_sim_reset();
    (void)std::remove(path.c_str());
}
BENCHMARK(BM_EightChannelsOneSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
