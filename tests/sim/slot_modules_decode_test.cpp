// Accesses decoded from a description of the slots alone, as a trace made
// without the simulated backplane is.
#include <string>

#include <gtest/gtest.h>

#include "trace_decoder.h"

namespace ulvex::sim {
namespace {

TEST(SlotModulesDecode, NamesEachAccessByTheModuleItsSlotHolds) {
    SlotModules slots{};
    slots[2] = ULVEX_SIM_PWM;
    slots[4] = ULVEX_SIM_ENCODER;
    struct Case {
        ulvex_sim_access access;
        const char *words;
    };
    for (const Case &c : {
             Case{{ULVEX_SIM_READ, 0x3000, 0x64}, "slot 2 PWM R r0 id: 0x64"},
             Case{{ULVEX_SIM_WRITE, 0x300E, 0x1C},
                  "slot 2 PWM W r14 config: prescaler 4, "
                  "enable 1, mode burst"},
             Case{{ULVEX_SIM_READ, 0x4010, 0x07}, "slot 4 encoder R r16 firmware: 0x07"},
             Case{{ULVEX_SIM_READ, 0x5FFF, 0xFF}, "slot 7 empty R r2047: 0xFF"},
             Case{{ULVEX_SIM_WRITE, 0x6000, 1}, "address 0x6000 W: 0x01"},
             Case{{ULVEX_SIM_SLOT_LIMIT, 0, 7}, "slot limit query: 7"},
         }) {
        EXPECT_EQ(DescribeAccess(c.access, ModuleOf(slots, c.access)), c.words);
    }
}

} // namespace
} // namespace ulvex::sim
