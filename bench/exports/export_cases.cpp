/*
 * Builds a fixed table in which an export call, with its arguments set, stands beside its floor
 * and the number of port calls both should make. bench_exports.cpp times the two function pointers
 * of a row through the same loop, and check_floors.cpp records both and compares their sequences
 * and the count. A change to an export's accesses therefore has to be followed in its floor and
 * its count. The lambdas capture nothing, so they convert to plain function pointers; their
 * arguments have to be constants or variables at namespace scope.
 */
#include "export_cases.h"

#include <array>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "floors.h"
#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "null_port_values.h"

namespace kov::bench {

namespace {

// The slots have to match the port layer: it answers the PWM identification byte below 0x2800,
// which is slot 0, and the encoder's from there up. Swapped slots would end in ERR_MODULE_ID.
constexpr int32_t P = PWM_SLOT;
constexpr int32_t E = ENCODER_SLOT;

std::array<char, 16> date;
// Scratch space for outputs, never read back here. Several cases share it, and GetDI gets the same
// address for both of its pointers, so its contents mean nothing after a run.
std::array<int32_t, 8> values;
// Both threads of the contended encoder case pass this one address; the two-slot benchmark gives
// each thread a count of its own instead.
uint32_t count;

// Makes the compiler treat the result as used, so that it cannot drop the work behind it. A
// template, because the exports need not share one return type.
template <typename Result> void Keep(Result result) {
    benchmark::DoNotOptimize(result);
}

// Each leaves the library's table as it found it after its first run, so
// every run takes the same path. Export and floor are each called from a
// lambda of their own, so both sides pay the same calls around them.
const std::array<ExportCase, 31> CASES = {{
    {"kov_Varnel_Init", [] { Keep(kov_Varnel_Init(P)); }, [] { FloorPwmInit(); }, 2},
    {"kov_Varnel_GetFirmwareVersion", [] { Keep(kov_Varnel_GetFirmwareVersion(P)); },
     [] { FloorPwmFirmwareVersion(); }, 2},
    {"kov_Varnel_GetLibVersion", [] { Keep(kov_Varnel_GetLibVersion()); }, [] { FloorNone(); }, 0},
    {"kov_Varnel_GetLibDate", [] { Keep(kov_Varnel_GetLibDate(date.data())); }, [] { FloorNone(); },
     0},
    {"kov_Varnel_GetDI", [] { Keep(kov_Varnel_GetDI(P, &values[0], values.data())); },
     [] { FloorPwmGetDI(); }, 2},
    {"kov_Varnel_SetPWMDutyCount", [] { Keep(kov_Varnel_SetPWMDutyCount(P, 0, 500, 500)); },
     [] { FloorPwmTiming(); }, 11},
    {"kov_Varnel_SetPWMDuty", [] { Keep(kov_Varnel_SetPWMDuty(P, 0, 1000, 50)); },
     [] { FloorPwmCheckedTiming(); }, 12},
    {"kov_Varnel_SetPWMDutyDeci", [] { Keep(kov_Varnel_SetPWMDutyDeci(P, 0, 10000, 500)); },
     [] { FloorPwmCheckedTiming(); }, 12},
    {"kov_Varnel_SetPWMDutyFloat", [] { Keep(kov_Varnel_SetPWMDutyFloat(P, 0, 1000.0f, 50.0f)); },
     [] { FloorPwmCheckedTiming(); }, 12},
    {"kov_Varnel_SetBurstCount", [] { Keep(kov_Varnel_SetBurstCount(P, 0, 300)); },
     [] { FloorPwmBurstCount(); }, 6},
    {"kov_Varnel_SetPWMCountMode", [] { Keep(kov_Varnel_SetPWMCountMode(P, 0, 1)); },
     [] { FloorPwmBurstMode(); }, 10},
    {"kov_Varnel_PWMStart", [] { Keep(kov_Varnel_PWMStart(P, 0)); }, [] { FloorPwmStart(); }, 9},
    {"kov_Varnel_PWMStop", [] { Keep(kov_Varnel_PWMStop(P, 0)); }, [] { FloorPwmStop(); }, 9},
    {"kov_Varnel_SetSyncChannel", [] { Keep(kov_Varnel_SetSyncChannel(P, 0, 1)); },
     [] { FloorPwmJoinSync(); }, 7},
    {"kov_Varnel_GetSyncChannel", [] { Keep(kov_Varnel_GetSyncChannel(P, values.data())); },
     [] { FloorPwmGetSync(); }, 2},
    {"kov_Varnel_SyncStart", [] { Keep(kov_Varnel_SyncStart(P)); }, [] { FloorPwmSyncStart(); }, 2},
    {"kov_Varnel_SyncStop", [] { Keep(kov_Varnel_SyncStop(P)); }, [] { FloorPwmSyncStop(); }, 2},
    {"kov_Varnel_SetHardwareTrigChannel", [] { Keep(kov_Varnel_SetHardwareTrigChannel(P, 0, 1)); },
     [] { FloorPwmArmTrigger(); }, 9},
    {"kov_Varnel_GetHardwareTrigChannel",
     [] { Keep(kov_Varnel_GetHardwareTrigChannel(P, 0, values.data())); },
     [] { FloorPwmGetTrigger(); }, 3},
    {"kov_Ostrin_Init", [] { Keep(kov_Ostrin_Init(E)); }, [] { FloorEncoderInit(); }, 3},
    {"kov_Ostrin_GetFirmwareVersion", [] { Keep(kov_Ostrin_GetFirmwareVersion(E)); },
     [] { FloorEncoderFirmwareVersion(); }, 1},
    {"kov_Ostrin_GetLibVersion", [] { Keep(kov_Ostrin_GetLibVersion()); }, [] { FloorNone(); }, 0},
    {"kov_Ostrin_GetLibDate",
     [] {
         kov_Ostrin_GetLibDate(date.data());
         // No result goes to Keep here, so this barrier makes the bytes written to the buffer
         // count as observed.
         benchmark::ClobberMemory();
     },
     [] { FloorNone(); }, 0},
    {"kov_Ostrin_SetMode", [] { Keep(kov_Ostrin_SetMode(E, 0, 1)); },
     [] { FloorEncoderSetField(); }, 9},
    {"kov_Ostrin_GetMode", [] { Keep(kov_Ostrin_GetMode(E, 0, values.data())); },
     [] { FloorEncoderReadControl(); }, 3},
    {"kov_Ostrin_SetXOR", [] { Keep(kov_Ostrin_SetXOR(E, 0, 1)); }, [] { FloorEncoderSetField(); },
     9},
    {"kov_Ostrin_GetXOR", [] { Keep(kov_Ostrin_GetXOR(E, 0, values.data())); },
     [] { FloorEncoderReadControl(); }, 3},
    {"kov_Ostrin_ResetEncoder", [] { Keep(kov_Ostrin_ResetEncoder(E, 0)); },
     [] { FloorEncoderReset(); }, 4},
    {"kov_Ostrin_Read32BitEncoder", [] { Keep(kov_Ostrin_Read32BitEncoder(E, 0, &count)); },
     [] { FloorEncoderReadCounter(); }, 7},
    {"kov_Ostrin_GetLineStatus",
     [] { Keep(kov_Ostrin_GetLineStatus(E, 0, &values[0], &values[1], &values[2])); },
     [] { FloorEncoderReadControl(); }, 3},
    {"kov_Ostrin_GetIndex", [] { Keep(kov_Ostrin_GetIndex(E, 0, values.data())); },
     [] { FloorEncoderReadControl(); }, 3},
}};

} // namespace

// The table has static storage, so the span and the names and pointers in it stay valid until the
// program ends.
std::span<const ExportCase> ExportCases() {
    return CASES;
}

} // namespace kov::bench
