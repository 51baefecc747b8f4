#include <gtest/gtest.h>

#include <type_traits>

#include "port_io.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

using PortIoTest = SimTest;

// A register is named by its own type: a bare number, or the arguments
// swapped, do not compile.
static_assert(std::is_invocable_v<decltype(&WriteRegister), int32_t, RegisterIndex, uint32_t>);
static_assert(!std::is_invocable_v<decltype(&WriteRegister), int32_t, uint32_t, uint32_t>);
static_assert(!std::is_invocable_v<decltype(&WriteRegister), int32_t, uint32_t, RegisterIndex>);

TEST_F(PortIoTest, RegistersLieAtSlotBasePlusIndex) {
    struct Case {
        int32_t slot;
        uint32_t reg;
        uint32_t address;
    };
    for (const Case c : {Case{0, 0, 0x2000}, Case{5, 6, 0x4806}, Case{7, 16, 0x5810}}) {
        (void)ReadRegister(c.slot, RegisterIndex{c.reg});
        const std::vector<Access> trace = Trace();
        ClearTrace();
        ASSERT_EQ(trace.size(), 1u);
        EXPECT_EQ(trace[0].address, c.address) << "slot " << c.slot << " reg " << c.reg;
    }
}

TEST_F(PortIoTest, ReadKeepsLowEightBitsAndWritePassesValueWhole) {
    ulvex_sim_place_module(3, ULVEX_SIM_PWM);
    ulvex_sim_set_register(3, 6, 0x1A5);
    EXPECT_EQ(ReadRegister(3, RegisterIndex{6}), 0xA5);
    WriteRegister(3, RegisterIndex{9},
                  0x100); // the register keeps 0x00; the SDK sees the whole value
    EXPECT_EQ(QuerySlotLimit(), 7);
    EXPECT_TRUE(TraceIs({R(3, 6, 0x1A5), W(3, 9, 0x100), L(7)}));
}

} // namespace
} // namespace kov::test
