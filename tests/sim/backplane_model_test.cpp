// The simulator's documented behaviour, through its own API and SDK entries.
#include <array>

#include <gtest/gtest.h>

#include "sdk_imports.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

using BackplaneModelTest = SimTest;

// Slot n's registers start at 0x2000 + n * 0x800, so the eight slots cover 0x2000 to 0x5FFF.
// 0x1FFF and 0x6000 are the addresses just outside either end.
TEST_F(BackplaneModelTest, EmptySlotsAndForeignAddressesReadFF) {
    EXPECT_EQ(_kov_inp(Address(0, 0)), 0xFF);
    EXPECT_EQ(_kov_inp(0x1FFF), 0xFF);
    EXPECT_EQ(_kov_inp(0x6000), 0xFF);
    // Nothing answers in slot 0, yet the write is traced like the reads before it, the two outside
    // the slots included.
    _kov_outp(Address(0, 0), 0x12);
    EXPECT_TRUE(TraceIs({R(0, 0, 0xFF),
                         {ULVEX_SIM_READ, 0x1FFF, 0xFF},
                         {ULVEX_SIM_READ, 0x6000, 0xFF},
                         W(0, 0, 0x12)}));
}

// Both modules identify themselves in register 0, but the firmware version sits in register 6 on
// the PWM module and in register 16 on the encoder module.
TEST_F(BackplaneModelTest, ModulesAnswerTheirIdentificationAndFirmware) {
    ulvex_sim_place_module(1, ULVEX_SIM_PWM);
    ulvex_sim_place_module(2, ULVEX_SIM_ENCODER);
    ulvex_sim_set_firmware_version(1, 0x21);
    ulvex_sim_set_firmware_version(2, 0x42);
    EXPECT_EQ(_kov_inp(Address(1, 0)), 0x64);
    EXPECT_EQ(_kov_inp(Address(1, 6)), 0x21);
    EXPECT_EQ(_kov_inp(Address(2, 0)), 0x32);
    EXPECT_EQ(_kov_inp(Address(2, 16)), 0x42);
    EXPECT_EQ(ulvex_sim_module_at(1), ULVEX_SIM_PWM);
    EXPECT_EQ(ulvex_sim_module_at(3), ULVEX_SIM_EMPTY);
    // Slot 8 does not exist and gives -1, which stays distinct from the value for an existing slot
    // with nothing in it.
    EXPECT_EQ(ulvex_sim_module_at(8), -1);
}

// A read takes the oldest queued value first, then the value fixed by set_register, and then what
// the module itself would answer. The reads below walk down these three levels in turn.
TEST_F(BackplaneModelTest, ScriptedReadsComeBeforeTheModel) {
    ulvex_sim_place_module(3, ULVEX_SIM_PWM);
    const std::array<uint32_t, 2> queued{0x01, 0x03};
    ASSERT_EQ(ulvex_sim_queue_reads(3, 6, queued.data(), queued.size()), 0);
    // 0x1FF is wider than a byte and must come back whole, so scripted values are not cut to eight
    // bits.
    ASSERT_EQ(ulvex_sim_set_register(3, 6, 0x1FF), 0);
    EXPECT_EQ(_kov_inp(Address(3, 6)), 0x01);
    EXPECT_EQ(_kov_inp(Address(3, 6)), 0x03);
    EXPECT_EQ(_kov_inp(Address(3, 6)), 0x1FF);
    ulvex_sim_clear_register(3, 6);
    EXPECT_EQ(_kov_inp(Address(3, 6)), 0x01); // the model's default firmware version
    // Placing a module drops the slot's scripts.
    ulvex_sim_set_register(3, 6, 0x55);
    // Register 6 still holds the fixed 0x55 here; reading 0x01 afterwards shows that placing the
    // same kind of module again removed it.
    ulvex_sim_place_module(3, ULVEX_SIM_PWM);
    EXPECT_EQ(_kov_inp(Address(3, 6)), 0x01);
}

// Memory stays bounded for a program that queues reads without end.
TEST_F(BackplaneModelTest, AQueueOfReadsHoldsAtMostItsCapacity) {
    // One place is left free, so the two values offered next are one too many.
    std::vector<uint32_t> values(ULVEX_SIM_QUEUED_READS_MAX - 1, 7);
    ASSERT_EQ(ulvex_sim_queue_reads(1, 9, values.data(), values.size()), 0);
    const std::array<uint32_t, 2> two{8, 9};
    // The call is refused as a whole: it does not fill the free place with 8 and drop 9.
    EXPECT_EQ(ulvex_sim_queue_reads(1, 9, two.data(), two.size()), -1);
    EXPECT_EQ(ulvex_sim_queue_reads(1, 10, two.data(), two.size()), 0); // a queue per register
    // A single value still fits and brings the queue exactly to its limit.
    ASSERT_EQ(ulvex_sim_queue_reads(1, 9, two.data(), 1), 0);
    // Takes out the MAX - 1 sevens, which leaves the lone 8 as the last entry.
    for (size_t i = 0; i + 1 < ULVEX_SIM_QUEUED_READS_MAX; ++i) {
        ASSERT_EQ(_kov_inp(Address(1, 9)), 7u);
    }
    EXPECT_EQ(_kov_inp(Address(1, 9)), 8u); // the refused call queued nothing
    // Reads free their places, so the pair refused above is accepted once the queue has drained.
    EXPECT_EQ(ulvex_sim_queue_reads(1, 9, two.data(), two.size()), 0);
}

TEST_F(BackplaneModelTest, PwmReadBackMirrorsTheSelectionUnlessFailed) {
    ulvex_sim_place_module(0, ULVEX_SIM_PWM);
    // The selection goes to register 7 and is read back from register 5, where the low byte of
    // 0x104 appears as 0x04.
    _kov_outp(Address(0, 7), 0x104);
    EXPECT_EQ(_kov_inp(Address(0, 5)), 0x04);
    // A positive count fails that many read-backs: the next one gives 0x00 and the one after shows
    // the selection again, which was kept all along.
    ulvex_sim_pwm_fail_select(0, 1);
    EXPECT_EQ(_kov_inp(Address(0, 5)), 0x00);
    EXPECT_EQ(_kov_inp(Address(0, 5)), 0x04);
    // With -1 the failure does not wear off after one read; it lasts until the count is set to 0
    // below.
    ulvex_sim_pwm_fail_select(0, -1);
    EXPECT_EQ(_kov_inp(Address(0, 5)), 0x00);
    EXPECT_EQ(_kov_inp(Address(0, 5)), 0x00);
    ulvex_sim_pwm_fail_select(0, 0);
    EXPECT_EQ(_kov_inp(Address(0, 5)), 0x04);
}

TEST_F(BackplaneModelTest, SlotLimitIsSevenUntilSet) {
    EXPECT_EQ(_kov_slot_limit(), 7);
    // The simulator hands back even a negative limit unchanged, so a caller's handling of odd
    // values can be tested. Each query is traced with the value it returned.
    ulvex_sim_set_slot_limit(-3);
    EXPECT_EQ(_kov_slot_limit(), -3);
    EXPECT_TRUE(TraceIs({L(7), L(-3)}));
    ulvex_sim_reset();
    EXPECT_EQ(_kov_slot_limit(), 7);
}

TEST_F(BackplaneModelTest, TraceKeepsTheNewestEntriesWithinItsCapacity) {
    ulvex_sim_trace_set_capacity(3);
    for (uint32_t value = 0; value < 5; ++value) {
        _kov_outp(Address(0, 1), value);
    }
    EXPECT_EQ(ulvex_sim_trace_dropped(), 2u);
    EXPECT_TRUE(TraceIs({W(0, 1, 2), W(0, 1, 3), W(0, 1, 4)}));
    // Puts the default capacity back so that the ring of three does not outlast this test.
    ulvex_sim_trace_set_capacity(ULVEX_SIM_TRACE_DEFAULT_CAPACITY);
}

// Numbers run on across clears; a reader's cursor counts what it missed.
TEST_F(BackplaneModelTest, TraceReadFollowsTheNumberedEntries) {
    // A cursor of UINT64_MAX lies beyond every entry: the read returns nothing and moves the
    // cursor to the next number to come. missed starts at 1 so that the 0 checked below must have
    // been written by the call.
    uint64_t cursor = UINT64_MAX;
    uint64_t missed = 1;
    std::array<ulvex_sim_access, 4> out{};
    ASSERT_EQ(ulvex_sim_trace_read(&cursor, out.data(), out.size(), &missed), 0u);
    EXPECT_EQ(missed, 0u);
    const uint64_t start = cursor; // the next number to come
    ulvex_sim_trace_set_capacity(3);
    for (uint32_t value = 0; value < 5; ++value) {
        _kov_outp(Address(0, 1), value);
    }
    // Values 0 and 1 are dropped from the ring: missed, then 2 of the 3 kept.
    EXPECT_EQ(ulvex_sim_trace_read(&cursor, out.data(), 2, &missed), 2u);
    EXPECT_EQ(missed, 2u);
    // Two missed and two read move the cursor by four, to the entry holding value 4.
    EXPECT_EQ(cursor, start + 4);
    EXPECT_EQ(out[0].value, 2u);
    EXPECT_EQ(out[1].value, 3u);
    ulvex_sim_trace_clear(); // takes value 4 unread
    _kov_outp(Address(0, 1), 5);
    EXPECT_EQ(ulvex_sim_trace_read(&cursor, out.data(), out.size(), &missed), 1u);
    // Value 4 had number start + 4 and was cleared before it was read, so it counts as missed.
    // Value 5 is start + 5, which leaves the cursor at start + 6.
    EXPECT_EQ(missed, 1u);
    EXPECT_EQ(cursor, start + 6);
    EXPECT_EQ((Access{out[0].kind, out[0].address, out[0].value}), W(0, 1, 5));
    EXPECT_EQ(ulvex_sim_trace_read(&cursor, out.data(), out.size(), nullptr), 0u);
    EXPECT_EQ(cursor, start + 6);
    // Bad arguments read nothing and leave the cursor.
    EXPECT_EQ(ulvex_sim_trace_read(nullptr, out.data(), out.size(), &missed), 0u);
    // Leaves an unread entry waiting, so the 0 returned next is due to the null buffer and not to
    // an empty trace.
    _kov_outp(Address(0, 1), 6);
    EXPECT_EQ(ulvex_sim_trace_read(&cursor, nullptr, 1, &missed), 0u);
    EXPECT_EQ(cursor, start + 6);
    ulvex_sim_trace_set_capacity(ULVEX_SIM_TRACE_DEFAULT_CAPACITY);
}

TEST_F(BackplaneModelTest, BadArgumentsChangeNothing) {
    EXPECT_EQ(ulvex_sim_place_module(8, ULVEX_SIM_PWM), -1);
    EXPECT_EQ(ulvex_sim_place_module(0, 7), -1);
    EXPECT_EQ(ulvex_sim_set_register(-1, 0, 0), -1);
    // Registers run from 0 to 0x7FF within a slot; 0x800 would already be the next slot's first
    // address.
    EXPECT_EQ(ulvex_sim_set_register(0, 0x800, 0), -1);
    EXPECT_EQ(ulvex_sim_queue_reads(0, 0, nullptr, 1), -1);
    EXPECT_EQ(ulvex_sim_pwm_set_inputs(0, 1), -1); // no PWM module there
    EXPECT_EQ(ulvex_sim_pwm_get_inputs(0), -1);
    EXPECT_EQ(ulvex_sim_set_firmware_version(0, 1), -1);
    ulvex_sim_access out{};
    // Entry 0 does not exist because none of the control calls above is traced; port accesses and
    // slot limit queries are.
    EXPECT_EQ(ulvex_sim_trace_get(0, &out), -1);
    EXPECT_EQ(ulvex_sim_module_at(0), ULVEX_SIM_EMPTY);
}

} // namespace
} // namespace kov::test
