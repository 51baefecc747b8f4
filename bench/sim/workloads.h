// The simulated backplane's workloads that the benchmarks time: every PWM
// channel of one or more modules toggling, and three encoder axes turning
// at the top rate. Both the Google Benchmark program and the portable rate
// program (built for Linux and Windows alike) set them up from here.
#pragma once

#include <cstdint>

namespace bench_sim {

inline constexpr int32_t PWM_SLOT = 2;
inline constexpr int32_t ENCODER_SLOT = 4;
inline constexpr uint32_t ENCODER_RATE = 500000; // steps per second, the top rate
inline constexpr int32_t ENCODER_AXES = 3;
// Output edges per simulated second of one module with channel n at
// (n + 1) kHz and 50 %: two per period.
inline constexpr double PWM_EDGES_PER_SECOND = 2.0 * 1000.0 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);

// An empty backplane with the trace off.
void EmptyBackplane();
// Places a PWM module in slot and puts channel n at (n + 1) kHz, 50 %, all
// in the sync group; nothing runs yet.
void PreparePwm(int32_t slot);
// Starts the sync group of the module in slot.
void StartPwm(int32_t slot);
// Places an encoder module in slot, every axis in A/B phase, and starts
// every axis on a move at ENCODER_RATE long enough for seconds of time.
void StartEncoder(int32_t slot, uint32_t seconds);
// Holds every axis's index line at 0, which counts nothing and leaves the
// moves as they are, so that the module makes every edge one by one as it
// does while a file watches them, without the file.
void MakeEncoderEdges(int32_t slot);

} // namespace bench_sim
