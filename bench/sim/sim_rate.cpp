// How many simulated seconds the backplane runs per wall second: the PWM
// module with every channel toggling, and three encoder axes at the top
// rate, each without a waveform. A plain program, built for the host and
// for Windows alike, so that the same code is timed natively and under wine
// back to back (run-rates.sh); Google Benchmark has no Windows build here.
//
// Output, one line each: "pwm <rate>", "encoder <rate>", "encoder/pwm <ratio>",
// "encoder-edges <rate>" (every edge made one by one, as while a file
// watches them, MakeEncoderEdges), "pwm-edges <rate>" (the PWM case with
// every change made one by one in time order, as while a file watches them:
// a trace file to the null device, which no access reaches meanwhile),
// then the encoder case read through the driver (every axis's count each
// simulated millisecond) at the top rate and at 1,000 steps per second: "encoder-reads <rate>",
// "encoder-reads-slow <rate>" (while nothing watches the edges, a read
// costs the same whatever the rate). Each rate is the best of 7 runs, each
// run its case's piece (100 simulated seconds of the PWM case, 2 in time
// order, 0.2 of the encoder's) repeated on one backplane for at least 30 ms
// of wall time (MIN_WALL).
//
// With an argument it runs one fixed piece of work once and prints nothing,
// for counting its instructions (valgrind --tool=callgrind
// --toggle-collect=ulvex_sim_advance, or =_kov_outp for the accesses):
//   pwm, pwm-vcd           1 simulated second of the PWM case, without or
//                          with the waveform (to the null device)
//   pwm-edges              the same with the trace file (to the null device)
//   encoder, encoder-vcd   0.1 simulated seconds of the encoder case, every
//                          edge made one by one (MakeEncoderEdges), without
//                          or with the waveform
//   encoder-run            the same with nothing watching the edges
//   encoder-reads          0.1 simulated seconds of the encoder case with
//                          nothing watching, every axis read through the
//                          driver each simulated millisecond
//   ring, trace-file       100,000 channel register writes with the trace's
//                          ring alone, or also the trace file (null device)
//   modules-N, modules-N-staggered
//                          1 simulated second of N PWM modules (1 to 8) as in
//                          the PWM case, started together or 13 us apart;
//                          with -in-order after either, with the trace file
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kov_Ostrin.h"
#include "sdk_imports.h"
#include "ulvex_sim.h"
#include "workloads.h"

namespace {

// The best of several runs: on a shared machine the fastest is the closest
// to the program's own cost.
constexpr int RUNS = 7;
constexpr uint64_t MICROSECONDS_PER_SECOND = 1000000;
// Each run repeats its case's piece, the simulation going on from where the
// last left it, until it has taken at least this much wall time: long
// enough that the rate is the steady one, not the first pieces' (the first
// touch of the pages, wine's start-up around them) nor the clock's
// resolution. The clock is read after batches of pieces that double, so
// that a piece of a few hundred nanoseconds is not timed one by one.
constexpr std::chrono::milliseconds MIN_WALL{30};

using Clock = std::chrono::steady_clock;

// Simulated seconds per wall second of piece (which moves the clock on by
// simulated microseconds) on the backplane setup lays out, the best of RUNS.
template <typename Setup, typename Piece>
double Rate(Setup setup, Piece piece, uint64_t simulated) {
    std::array<double, RUNS> rates{};
    for (double &rate : rates) {
        bench_sim::EmptyBackplane();
        setup();
        uint64_t pieces = 0;
        std::chrono::duration<double> wall{};
        const Clock::time_point start = Clock::now();
        for (uint64_t batch = 1; wall < MIN_WALL; batch *= 2) {
            for (uint64_t n = 0; n < batch; ++n) {
                piece(pieces + n);
            }
            pieces += batch;
            wall = Clock::now() - start;
        }
        rate = static_cast<double>(pieces * simulated) / MICROSECONDS_PER_SECOND / wall.count();
    }
    ulvex_sim_reset();
    return *std::max_element(rates.begin(), rates.end());
}

// Advances duration in steps of a millisecond, reading every axis's count
// through the driver after each.
void AdvanceReading(uint64_t duration) {
    constexpr uint64_t READ_EVERY = 1000;
    for (uint64_t done = 0; done < duration; done += READ_EVERY) {
        ulvex_sim_advance(READ_EVERY);
        for (int32_t axis = 0; axis < bench_sim::ENCODER_AXES; ++axis) {
            uint32_t count = 0;
            (void)kov_Ostrin_Read32BitEncoder(bench_sim::ENCODER_SLOT, axis, &count);
        }
    }
}

// The encoder's moves last this long, and a timed run of the encoder's
// cases starts them again after as many pieces: its rate is that of moves
// under way.
constexpr uint32_t MOVE_SECONDS = 4000;
constexpr uint64_t ENCODER_PIECE = MICROSECONDS_PER_SECOND / 5;
constexpr uint64_t PIECES_A_MOVE = MOVE_SECONDS * MICROSECONDS_PER_SECOND / ENCODER_PIECE;
static_assert(uint64_t{bench_sim::ENCODER_RATE} * MOVE_SECONDS <= 0x7fffffff);

void StartMoves(uint32_t rate) {
    for (int32_t axis = 0; axis < bench_sim::ENCODER_AXES; ++axis) {
        ulvex_sim_encoder_move(bench_sim::ENCODER_SLOT, axis,
                               static_cast<int32_t>(rate * MOVE_SECONDS), rate);
    }
}

// One piece of the encoder's cases at rate steps per second: advanced
// whole, or read through the driver every millisecond.
void EncoderPiece(uint64_t piece, uint32_t rate, bool reading) {
    if (piece % PIECES_A_MOVE == PIECES_A_MOVE - 1) {
        StartMoves(rate);
    }
    if (reading) {
        AdvanceReading(ENCODER_PIECE);
    } else {
        ulvex_sim_advance(ENCODER_PIECE);
    }
}

#if defined(_WIN32)
constexpr const char *NULL_DEVICE = "NUL";
#else
constexpr const char *NULL_DEVICE = "/dev/null";
#endif

// A trace file to the null device: every module makes its changes one by
// one in time order, as while a file watches them. false if it cannot open.
bool InTimeOrder() {
    const std::string config = std::string("trace=") + NULL_DEVICE;
    if (ulvex_sim_load_config(config.c_str()) != 0) {
        return false;
    }
    ulvex_sim_trace_enable(0);
    return true;
}

// One piece of work by name; false for an unknown name.
bool RunOnce(const std::string &name) {
    const bool vcd = name == "pwm-vcd" || name == "encoder-vcd";
    if (name == "pwm" || name == "pwm-vcd" || name == "pwm-edges") {
        bench_sim::EmptyBackplane();
        if (name == "pwm-edges" && !InTimeOrder()) {
            return false;
        }
        bench_sim::PreparePwm(bench_sim::PWM_SLOT);
        bench_sim::StartPwm(bench_sim::PWM_SLOT);
    } else if (name == "encoder" || name == "encoder-vcd" || name == "encoder-run") {
        bench_sim::EmptyBackplane();
        bench_sim::StartEncoder(bench_sim::ENCODER_SLOT, 1);
        if (name == "encoder") {
            bench_sim::MakeEncoderEdges(bench_sim::ENCODER_SLOT);
        }
    } else if (name == "encoder-reads") {
        bench_sim::EmptyBackplane();
        bench_sim::StartEncoder(bench_sim::ENCODER_SLOT, 1);
        AdvanceReading(MICROSECONDS_PER_SECOND / 10);
        ulvex_sim_reset();
        return true;
    } else if (name.rfind("modules-", 0) == 0) {
        const int32_t modules = name.size() > 8 ? name[8] - '0' : 0;
        if (modules < 1 || modules > 8) {
            return false;
        }
        bench_sim::EmptyBackplane();
        if (name.find("in-order") != std::string::npos && !InTimeOrder()) {
            return false;
        }
        for (int32_t slot = 0; slot < modules; ++slot) {
            bench_sim::PreparePwm(slot);
        }
        for (int32_t slot = 0; slot < modules; ++slot) {
            bench_sim::StartPwm(slot);
            if (name.find("staggered") != std::string::npos) {
                ulvex_sim_advance(13);
            }
        }
        ulvex_sim_advance(MICROSECONDS_PER_SECOND);
        ulvex_sim_reset();
        return true;
    } else if (name == "ring" || name == "trace-file") {
        const std::string config = name == "ring" ? "" : std::string("trace=") + NULL_DEVICE;
        if (ulvex_sim_load_config(config.c_str()) != 0) {
            return false;
        }
        ulvex_sim_trace_enable(1);
        constexpr uint32_t base = 0x2000u + 0x800u * bench_sim::PWM_SLOT;
        _kov_outp(base + 7, 0x01);
        for (uint32_t value = 0; value < 100000; ++value) {
            _kov_outp(base + 8, value);
        }
        ulvex_sim_reset();
        return true;
    } else {
        return false;
    }
    if (vcd && ulvex_sim_vcd_open(NULL_DEVICE) != 0) {
        return false;
    }
    ulvex_sim_advance(name.rfind("pwm", 0) == 0 ? MICROSECONDS_PER_SECOND
                                                : MICROSECONDS_PER_SECOND / 10);
    ulvex_sim_reset();
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) {
        if (!RunOnce(argv[1])) {
            (void)std::fprintf(stderr, "sim_rate: unknown work or no backplane: %s\n", argv[1]);
            return 2;
        }
        return 0;
    }
    const auto pwmSetup = [] {
        bench_sim::PreparePwm(bench_sim::PWM_SLOT);
        bench_sim::StartPwm(bench_sim::PWM_SLOT);
    };
    const auto advance = [](uint64_t duration) {
        return [duration](uint64_t) { ulvex_sim_advance(duration); };
    };
    const auto encoderSetup = [] {
        bench_sim::StartEncoder(bench_sim::ENCODER_SLOT, MOVE_SECONDS);
    };
    const auto encoderPiece = [](uint64_t piece) {
        EncoderPiece(piece, bench_sim::ENCODER_RATE, false);
    };
    const double pwm =
        Rate(pwmSetup, advance(100 * MICROSECONDS_PER_SECOND), 100 * MICROSECONDS_PER_SECOND);
    const double encoder = Rate(encoderSetup, encoderPiece, ENCODER_PIECE);
    const double edges = Rate(
        [&encoderSetup] {
            encoderSetup();
            bench_sim::MakeEncoderEdges(bench_sim::ENCODER_SLOT);
        },
        encoderPiece, ENCODER_PIECE);
    const double pwmEdges = Rate(
        [&pwmSetup] {
            if (InTimeOrder()) {
                pwmSetup();
            }
        },
        advance(2 * MICROSECONDS_PER_SECOND), 2 * MICROSECONDS_PER_SECOND);
    std::printf("pwm %.1f\nencoder %.2f\nencoder/pwm %.4f\nencoder-edges %.2f\npwm-edges %.1f\n",
                pwm, encoder, encoder / pwm, edges, pwmEdges);
    constexpr uint32_t SLOW_RATE = 1000;
    const double reads = Rate(
        encoderSetup, [](uint64_t piece) { EncoderPiece(piece, bench_sim::ENCODER_RATE, true); },
        ENCODER_PIECE);
    const double slowReads = Rate(
        [&encoderSetup] {
            encoderSetup();
            StartMoves(SLOW_RATE);
        },
        [](uint64_t piece) { EncoderPiece(piece, SLOW_RATE, true); }, ENCODER_PIECE);
    std::printf("encoder-reads %.2f\nencoder-reads-slow %.2f\n", reads, slowReads);
    return 0;
}
