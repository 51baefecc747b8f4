// How fast the simulated backplane does its work, one benchmark per question
// of docs/simulator.md's speed table: a port access against a do-nothing
// call, waveforms on against off, one to eight PWM modules, the encoder at
// its top rate, and the trace file against the ring. make_table.py turns a
// run's JSON into the table and its ratios.
//
// Benchmarks of virtual time report sim_s, the simulated seconds of one
// iteration; divided by the iteration's real time it is the rate.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "kov_Varnel.h"
#include "null_port.h"
#include "sdk_imports.h"
#include "ulvex_sim.h"
#include "workloads.h"

namespace {

using bench_sim::PWM_SLOT;

constexpr uint32_t PWM_BASE = ULVEX_SIM_SLOT_BASE + ULVEX_SIM_SLOT_SPAN * PWM_SLOT;
constexpr uint32_t REG_SELECT = 7;
constexpr uint32_t REG_HIGH_COUNT = 8;
// Register accesses of one kov_Varnel_SetPWMDuty call: its check, then a
// configuration and a counts commit.
constexpr int64_t ACCESSES_PER_SET_DUTY = 1 + 4 + 7;
constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;
// Where waveform and trace files go when the disk is not what is measured.
constexpr const char *NULL_DEVICE = "/dev/null";
constexpr const char *DISK_VCD = "sim_benchmark.vcd";

// Argument of the waveform benchmarks: where the VCD goes.
enum Waveform : int64_t { WAVEFORM_OFF = 0, WAVEFORM_NULL = 1, WAVEFORM_DISK = 2 };

const char *WaveformPath(int64_t waveform) {
    return waveform == WAVEFORM_DISK ? DISK_VCD : NULL_DEVICE;
}

void PlacePwm(bool trace) {
    bench_sim::EmptyBackplane();
    ulvex_sim_place_module(PWM_SLOT, ULVEX_SIM_PWM);
    ulvex_sim_trace_enable(trace ? 1 : 0);
    // The channel registers reach channel 0.
    _kov_outp(PWM_BASE + REG_SELECT, 0x01);
}

void SetSimulatedSeconds(benchmark::State &state, double seconds) {
    state.counters["sim_s"] = seconds;
}

// The floor: the same calls into a library that does nothing, bare and
// around one uncontended lock pair. Argument 0: read, 1: write.
void BM_NullPort(benchmark::State &state) {
    const bool write = state.range(0) != 0;
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write ? bench_null_outp(PWM_BASE + REG_HIGH_COUNT, value++)
                                       : bench_null_inp(PWM_BASE));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NullPort)->ArgName("write")->Arg(0)->Arg(1);

void BM_LockedNullPort(benchmark::State &state) {
    const bool write = state.range(0) != 0;
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write ? bench_locked_outp(PWM_BASE + REG_HIGH_COUNT, value++)
                                       : bench_locked_inp(PWM_BASE));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockedNullPort)->ArgName("write")->Arg(0)->Arg(1);

// One read of the PWM module's identification register, and one write of a
// channel register (the bus decode, the trace, the latch).
void BM_PortRead(benchmark::State &state) {
    PlacePwm(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_kov_inp(PWM_BASE));
    }
    state.SetItemsProcessed(state.iterations());
    ulvex_sim_reset();
}
BENCHMARK(BM_PortRead)->ArgName("trace")->Arg(0)->Arg(1);

void BM_PortWrite(benchmark::State &state) {
    PlacePwm(state.range(0) != 0);
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(_kov_outp(PWM_BASE + REG_HIGH_COUNT, value++));
    }
    state.SetItemsProcessed(state.iterations());
    ulvex_sim_reset();
}
BENCHMARK(BM_PortWrite)->ArgName("trace")->Arg(0)->Arg(1);

// The driver's own sequence: 12 accesses per call, counted as items.
void BM_DriverSetPWMDuty(benchmark::State &state) {
    PlacePwm(state.range(0) != 0);
    uint32_t hertz = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kov_Varnel_SetPWMDuty(PWM_SLOT, 0, hertz, 50));
        hertz = hertz % 100000 + 1;
    }
    state.SetItemsProcessed(state.iterations() * ACCESSES_PER_SET_DUTY);
    ulvex_sim_reset();
}
BENCHMARK(BM_DriverSetPWMDuty)->ArgName("trace")->Arg(0)->Arg(1);

// A write with the trace file on against the ring alone. Argument: 0 no
// file, 1 the null device (written through a buffer, as a file without the
// completeness after an abnormal end would be), 2 a file on disk (written
// through its mapping, complete after an abnormal end; a fixed count of
// iterations bounds its size).
void BM_TraceFile(benchmark::State &state) {
    constexpr const char *DISK_TRACE = "sim_benchmark_trace.txt";
    const std::string config =
        std::string("trace=") + (state.range(0) == WAVEFORM_DISK ? DISK_TRACE : NULL_DEVICE);
    if (state.range(0) != 0 ? ulvex_sim_load_config(config.c_str()) != 0
                            : ulvex_sim_load_config("") != 0) {
        state.SkipWithError("cannot set the backplane up");
        return;
    }
    ulvex_sim_trace_enable(1);
    _kov_outp(PWM_BASE + REG_SELECT, 0x01);
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(_kov_outp(PWM_BASE + REG_HIGH_COUNT, value++));
    }
    state.SetItemsProcessed(state.iterations());
    ulvex_sim_reset();
    (void)std::remove(DISK_TRACE);
}
BENCHMARK(BM_TraceFile)->ArgName("file")->Arg(0)->Arg(1);
BENCHMARK(BM_TraceFile)->ArgName("file")->Arg(2)->Iterations(400000);

// Opens the waveform file the argument asks for, after the modules are placed.
bool OpenWaveform(benchmark::State &state) {
    if (state.range(0) == WAVEFORM_OFF || ulvex_sim_vcd_open(WaveformPath(state.range(0))) == 0) {
        return true;
    }
    state.SkipWithError("cannot write the waveform file");
    return false;
}

// Bytes of the waveform file on disk per simulated second.
void ReportFileSize(benchmark::State &state, double seconds) {
    if (state.range(0) != WAVEFORM_DISK) {
        return;
    }
    std::FILE *file = std::fopen(DISK_VCD, "rb");
    if (file == nullptr) {
        return;
    }
    (void)std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    (void)std::fclose(file);
    state.counters["vcd_bytes_per_sim_s"] = static_cast<double>(size) / seconds;
    (void)std::remove(DISK_VCD);
}

// One simulated second of every PWM channel running, channel n at (n + 1)
// kHz: 72,000 output edges. Argument: the waveform off, to the null device,
// to a file on disk.
void BM_PwmWaveform(benchmark::State &state) {
    constexpr uint64_t duration = MICROSECONDS_PER_SECOND;
    for (auto _ : state) {
        state.PauseTiming();
        bench_sim::EmptyBackplane();
        bench_sim::PreparePwm(PWM_SLOT);
        if (!OpenWaveform(state)) {
            break;
        }
        bench_sim::StartPwm(PWM_SLOT);
        state.ResumeTiming();
        ulvex_sim_advance(duration);
        ulvex_sim_vcd_close();
    }
    const double seconds = static_cast<double>(duration) / MICROSECONDS_PER_SECOND;
    SetSimulatedSeconds(state, seconds);
    ReportFileSize(state, seconds);
    ulvex_sim_reset();
}
BENCHMARK(BM_PwmWaveform)->ArgName("vcd")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Argument of BM_PwmRecord: the record off, on with room for every edge
// (fresh memory: the backplane reset before gave back the last record's),
// on with a small ring that wraps (dropping the oldest), or with room for
// every edge again in the blocks of the record before (a start with the
// same capacity keeps them), without the system's work of fresh pages.
enum Record : int64_t { RECORD_OFF = 0, RECORD_ALL = 1, RECORD_RING = 2, RECORD_AGAIN = 3 };
constexpr size_t RECORD_ROOM_ALL = 131072;
constexpr size_t RECORD_ROOM_RING = 4096;

// BM_PwmWaveform's second with the record of value changes instead of a
// waveform file: what recording costs against running without it.
void BM_PwmRecord(benchmark::State &state) {
    constexpr uint64_t duration = MICROSECONDS_PER_SECOND;
    uint64_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench_sim::EmptyBackplane();
        bench_sim::PreparePwm(PWM_SLOT);
        if (state.range(0) != RECORD_OFF) {
            ulvex_sim_record_start(state.range(0) == RECORD_RING ? RECORD_ROOM_RING
                                                                 : RECORD_ROOM_ALL);
        }
        bench_sim::StartPwm(PWM_SLOT);
        if (state.range(0) == RECORD_AGAIN) {
            // A second of the same fills the blocks; the timed second starts
            // the record again in them, the channels running on.
            ulvex_sim_advance(duration);
            ulvex_sim_record_start(RECORD_ROOM_ALL);
        }
        state.ResumeTiming();
        ulvex_sim_advance(duration);
        state.PauseTiming();
        ulvex_sim_record_info info{};
        ulvex_sim_record_get_info(&info);
        entries = info.next;
        ulvex_sim_record_stop();
        state.ResumeTiming();
    }
    SetSimulatedSeconds(state, static_cast<double>(duration) / MICROSECONDS_PER_SECOND);
    state.counters["entries"] = static_cast<double>(entries);
    ulvex_sim_reset();
}
BENCHMARK(BM_PwmRecord)
    ->ArgName("record")
    ->Arg(RECORD_OFF)
    ->Arg(RECORD_ALL)
    ->Arg(RECORD_RING)
    ->Arg(RECORD_AGAIN)
    ->Unit(benchmark::kMillisecond);

// 0.1 simulated seconds of three encoder axes at 500,000 steps per second in
// A/B phase: 150,000 counts, every edge made one by one (MakeEncoderEdges
// where no waveform watches them). Argument as for BM_PwmWaveform.
void BM_EncoderWaveform(benchmark::State &state) {
    constexpr uint64_t duration = MICROSECONDS_PER_SECOND / 10;
    for (auto _ : state) {
        state.PauseTiming();
        bench_sim::EmptyBackplane();
        bench_sim::StartEncoder(bench_sim::ENCODER_SLOT, 1);
        if (state.range(0) == WAVEFORM_OFF) {
            bench_sim::MakeEncoderEdges(bench_sim::ENCODER_SLOT);
        }
        if (!OpenWaveform(state)) {
            break;
        }
        state.ResumeTiming();
        ulvex_sim_advance(duration);
        ulvex_sim_vcd_close();
    }
    const double seconds = static_cast<double>(duration) / MICROSECONDS_PER_SECOND;
    SetSimulatedSeconds(state, seconds);
    ReportFileSize(state, seconds);
    if (state.range(0) == WAVEFORM_DISK) {
        state.counters["vcd_bytes_per_count"] =
            state.counters["vcd_bytes_per_sim_s"] /
            (static_cast<double>(bench_sim::ENCODER_RATE) * bench_sim::ENCODER_AXES);
    }
    ulvex_sim_reset();
}
BENCHMARK(BM_EncoderWaveform)
    ->ArgName("vcd")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

// One simulated second of 1 to 8 PWM modules (slots 0 up), each with every
// channel running as in BM_PwmWaveform, no waveform, each iteration the
// next second of one run (nothing paused and restarted: with nothing
// watching, a second takes about a microsecond). Staggered: module m
// starts 13 * m us after the first, so that no two modules' edges coincide.
// In order: a trace file (to the null device; no access is made meanwhile)
// has every change made one by one in time order with all modules', as a
// waveform file or the record has; else each channel makes its changes as
// one run at the end of the advance.
void BM_PwmModules(benchmark::State &state) {
    constexpr uint64_t duration = MICROSECONDS_PER_SECOND;
    constexpr uint64_t stagger = 13;
    const auto modules = static_cast<int32_t>(state.range(0));
    const bool staggered = state.range(1) != 0;
    const bool inOrder = state.range(2) != 0;
    const std::string config = std::string("trace=") + NULL_DEVICE;
    bench_sim::EmptyBackplane();
    if (inOrder && ulvex_sim_load_config(config.c_str()) != 0) {
        state.SkipWithError("cannot open the trace file");
        return;
    }
    ulvex_sim_trace_enable(0);
    for (int32_t slot = 0; slot < modules; ++slot) {
        bench_sim::PreparePwm(slot);
    }
    for (int32_t slot = 0; slot < modules; ++slot) {
        bench_sim::StartPwm(slot);
        if (staggered) {
            ulvex_sim_advance(stagger);
        }
    }
    for (auto _ : state) {
        ulvex_sim_advance(duration);
    }
    SetSimulatedSeconds(state, static_cast<double>(duration) / MICROSECONDS_PER_SECOND);
    state.counters["modules"] = static_cast<double>(modules);
    ulvex_sim_reset();
}
BENCHMARK(BM_PwmModules)
    ->ArgNames({"modules", "staggered", "in_order"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
