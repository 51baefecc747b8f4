/*
 * Drives the mode and XOR exports against a simulated encoder module and compares the register
 * accesses they make, in order, with expected traces. A set builds the control byte as mode << 1 |
 * XOR bit, takes the field it was not given from a cache kept per slot and axis, and then resets
 * the counter; a get refreshes one cached field from the module. The cache outlives a test, so
 * tests that depend on it first load it, through SeedCache or through gets. Each expected trace
 * covers just the calls made since the previous comparison.
 */
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "encoder_fixture.h"
#include "kov_Ostrin.h"

namespace kov::test {
namespace {

// With these lines on, a control register read-back carries 0x38 on top of the config bits: a
// written 0x06 reads back as 0x3E.
constexpr uint8_t ALL_LINES =
    ULVEX_SIM_ENCODER_LINE_FIRST | ULVEX_SIM_ENCODER_LINE_SECOND | ULVEX_SIM_ENCODER_LINE_INDEX;

enum class Field { Mode, Xor };

// Passes one field only, so the other half of the control byte can come from nowhere but the
// cache.
int32_t Set(Field field, int32_t slot, int32_t axis, int32_t value) {
    return field == Field::Mode ? kov_Ostrin_SetMode(slot, axis, value)
                                : kov_Ostrin_SetXOR(slot, axis, value);
}

// Asks the simulator directly instead of going through an export, so the call adds nothing to the
// trace under test.
uint32_t Counter(int32_t axis) {
    uint32_t count = 0;
    ulvex_sim_encoder_get_counter(SLOT, axis, &count);
    return count;
}

class AxisConfigTest : public EncoderTest {
  protected:
    void SetUp() override {
        // The base class places the module, and a freshly placed module has its lines off, so the
        // lines must be switched on after this call.
        EncoderTest::SetUp();
        // Lines on, so the reset's write-back must clear bits 3-5.
        for (int32_t axis = 0; axis < 3; ++axis) {
            ulvex_sim_encoder_set_lines(SLOT, axis, ALL_LINES);
        }
    }
};

TEST_F(AxisConfigTest, SetSendsTheCachedOtherFieldThenResetsTheCounter) {
    struct Case {
        Field field;
        int32_t axis;
        int32_t cachedMode;
        int32_t cachedXor;
        int32_t value;
        // The expected byte, value and cached field combined: mode 2 with cached XOR 1 gives 2 <<
        // 1 | 1 = 0x05.
        uint32_t control;
    };
    // clang-format off
    const Case cases[] = {
        {.field = Field::Mode, .axis = 0, .cachedMode = 0, .cachedXor = 0, .value = 3, .control = 0x06},
        {.field = Field::Xor,  .axis = 1, .cachedMode = 0, .cachedXor = 0, .value = 1, .control = 0x01},
        {.field = Field::Mode, .axis = 2, .cachedMode = 0, .cachedXor = 1, .value = 2, .control = 0x05},
        {.field = Field::Xor,  .axis = 0, .cachedMode = 3, .cachedXor = 0, .value = 0, .control = 0x06},
        {.field = Field::Mode, .axis = 1, .cachedMode = 2, .cachedXor = 1, .value = 1, .control = 0x03},
        {.field = Field::Mode, .axis = 2, .cachedMode = 3, .cachedXor = 0, .value = 1, .control = 0x02},
        {.field = Field::Xor,  .axis = 2, .cachedMode = 2, .cachedXor = 0, .value = 1, .control = 0x05},
        {.field = Field::Xor,  .axis = 1, .cachedMode = 1, .cachedXor = 1, .value = 0, .control = 0x02},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.field == Field::Mode ? "SetMode" : "SetXOR")
                                          << " axis " << c.axis << " value " << c.value);
        // Seeded for each case, because the set of an earlier case on the same axis has changed
        // the cache.
        SeedCache(SLOT, c.axis, c.cachedMode, c.cachedXor);
        // A nonzero count makes the reset visible; from zero, a set that skipped it would pass the
        // counter check.
        ulvex_sim_encoder_set_counter(SLOT, c.axis, 1234);
        EXPECT_EQ(Set(c.field, SLOT, c.axis, c.value), KOV_OSTRIN_OK);
        // The read-back is the control byte plus the line bits, and masking it with 0x07 must give
        // the control byte again for the write-back.
        EXPECT_TRUE(TraceIs(SetTrace(c.axis, c.control, c.control | 0x38)));
        EXPECT_EQ(Counter(c.axis), 0u);
    }
}

// Seeded once and then left to run, so each step depends on the one before: XOR 1 sends 0x01, mode
// 2 joins it as 0x05, XOR 0 leaves 0x04, and mode 3 sends 0x06.
TEST_F(AxisConfigTest, EachSetKeepsItsFieldForTheNext) {
    SeedCache(SLOT, 1, 0, 0);
    struct Step {
        Field field;
        int32_t value;
        uint32_t control;
    };
    for (const Step s : {Step{.field = Field::Xor, .value = 1, .control = 0x01},
                         Step{.field = Field::Mode, .value = 2, .control = 0x05},
                         Step{.field = Field::Xor, .value = 0, .control = 0x04},
                         Step{.field = Field::Mode, .value = 3, .control = 0x06}}) {
        EXPECT_EQ(Set(s.field, SLOT, 1, s.value), KOV_OSTRIN_OK);
        EXPECT_TRUE(TraceIs(SetTrace(1, s.control, s.control | 0x38))) << s.control;
    }
}

TEST_F(AxisConfigTest, GetReadsTheFieldIntoOutAndCache) {
    ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER); // no lines: read-backs equal the control byte
    struct Case {
        uint32_t reads;
        int32_t mode;
        int32_t xorInvert;
    };
    // Mode is bits 1-2 and XOR is bit 0; higher bits must be ignored. 0xF9 therefore gives mode 0
    // and XOR 1, and 0x103 gives mode 1 and XOR 1.
    for (const Case c : {Case{.reads = 0x3E, .mode = 3, .xorInvert = 0},
                         Case{.reads = 0xFE, .mode = 3, .xorInvert = 0},
                         Case{.reads = 0x01, .mode = 0, .xorInvert = 1},
                         Case{.reads = 0x04, .mode = 2, .xorInvert = 0},
                         Case{.reads = 0x02, .mode = 1, .xorInvert = 0},
                         Case{.reads = 0xF9, .mode = 0, .xorInvert = 1},
                         Case{.reads = 0x103, .mode = 1, .xorInvert = 1}}) {
        SCOPED_TRACE(::testing::Message() << "reads 0x" << std::hex << c.reads);
        const Access read = R(SLOT, ControlReg(2), c.reads);
        ulvex_sim_set_register(SLOT, ControlReg(2), c.reads);
        int32_t mode = UNTOUCHED;
        EXPECT_EQ(kov_Ostrin_GetMode(SLOT, 2, &mode), KOV_OSTRIN_OK);
        EXPECT_EQ(mode, c.mode);
        EXPECT_TRUE(TraceIs({IdRead(), LimitQuery(), read}));
        // While the scripted value stands, the reset inside the next set would read it instead of
        // the control byte just written, and the trace would not match.
        ulvex_sim_clear_register(SLOT, ControlReg(2));
        // The cached mode goes out with the next XOR set.
        EXPECT_EQ(kov_Ostrin_SetXOR(SLOT, 2, 0), KOV_OSTRIN_OK);
        const auto withMode = static_cast<uint32_t>(c.mode << 1);
        EXPECT_TRUE(TraceIs(SetTrace(2, withMode, withMode)));

        // The set above stored XOR 0, so an XOR bit of 1 sent by the mode set below can only come
        // from this second get.
        ulvex_sim_set_register(SLOT, ControlReg(2), c.reads);
        int32_t xorInvert = UNTOUCHED;
        EXPECT_EQ(kov_Ostrin_GetXOR(SLOT, 2, &xorInvert), KOV_OSTRIN_OK);
        EXPECT_EQ(xorInvert, c.xorInvert);
        EXPECT_TRUE(TraceIs({IdRead(), LimitQuery(), read}));
        ulvex_sim_clear_register(SLOT, ControlReg(2));
        // The cached XOR bit goes out with the next mode set.
        EXPECT_EQ(kov_Ostrin_SetMode(SLOT, 2, 1), KOV_OSTRIN_OK);
        const auto withXor = static_cast<uint32_t>(0x02 | c.xorInvert);
        EXPECT_TRUE(TraceIs(SetTrace(2, withXor, withXor)));
    }
}

TEST_F(AxisConfigTest, GetWithNullOutStillReadsAndCaches) {
    // 0x07 holds mode 3 and XOR 1, so both gets have something nonzero to cache.
    ulvex_sim_set_register(SLOT, ControlReg(0), 0x07);
    EXPECT_EQ(kov_Ostrin_GetMode(SLOT, 0, nullptr), KOV_OSTRIN_OK);
    EXPECT_EQ(kov_Ostrin_GetXOR(SLOT, 0, nullptr), KOV_OSTRIN_OK);
    const Access read = R(SLOT, ControlReg(0), 0x07);
    EXPECT_TRUE(TraceIs({IdRead(), LimitQuery(), read, IdRead(), LimitQuery(), read}));
    ulvex_sim_clear_register(SLOT, ControlReg(0));
    EXPECT_EQ(kov_Ostrin_SetMode(SLOT, 0, 3), KOV_OSTRIN_OK); // the cached XOR bit 1
    EXPECT_TRUE(TraceIs(SetTrace(0, 0x07, 0x3F)));
    EXPECT_EQ(kov_Ostrin_SetXOR(SLOT, 0, 1), KOV_OSTRIN_OK); // the cached mode 3
    EXPECT_TRUE(TraceIs(SetTrace(0, 0x07, 0x3F)));
}

// Mode accepts 1 to 3 and XOR 0 or 1. Mode 0 can be cached from a module read but not set. The
// module check still runs first, which is why its two accesses appear in the trace.
TEST_F(AxisConfigTest, ValueOutOfRangeStoresAndWritesNothing) {
    SeedCache(SLOT, 0, 2, 1);
    ulvex_sim_encoder_set_counter(SLOT, 0, 99);
    struct Case {
        Field field;
        int32_t value;
    };
    for (const Case c :
         {Case{.field = Field::Mode, .value = 0}, Case{.field = Field::Mode, .value = 4},
          Case{.field = Field::Mode, .value = -1}, Case{.field = Field::Mode, .value = INT_MIN},
          Case{.field = Field::Mode, .value = INT_MAX}, Case{.field = Field::Xor, .value = 2},
          Case{.field = Field::Xor, .value = -1}, Case{.field = Field::Xor, .value = INT_MIN}}) {
        EXPECT_EQ(Set(c.field, SLOT, 0, c.value), KOV_OSTRIN_ERR_VALUE) << c.value;
        EXPECT_TRUE(TraceIs({IdRead(), LimitQuery()})) << c.value;
    }
    // A reset would have cleared the count, so 99 shows that none took place.
    EXPECT_EQ(Counter(0), 99u);
    // Both cached fields are as they were.
    EXPECT_EQ(kov_Ostrin_SetXOR(SLOT, 0, 1), KOV_OSTRIN_OK);
    EXPECT_TRUE(TraceIs(SetTrace(0, 0x05, 0x3D)));
    EXPECT_EQ(kov_Ostrin_SetMode(SLOT, 0, 2), KOV_OSTRIN_OK);
    EXPECT_TRUE(TraceIs(SetTrace(0, 0x05, 0x3D)));
}

// A set runs the module check three times: on entry, before the control write and before the
// reset. The queued ID reads let a chosen one of them fail.
TEST_F(AxisConfigTest, ACheckFailingInsideASetIsReported) {
    SeedCache(SLOT, 0, 0, 0);
    struct Case {
        std::vector<uint32_t> idReads; // register 0, in order
        std::vector<Access> trace;
    };
    const std::vector<Case> cases = {
        // The configuration write's own check fails: nothing is written.
        {{ENCODER_ID, 0x00}, {IdRead(), LimitQuery(), R(SLOT, 0, 0x00)}},
        // The control write (which resets the counter) is made, then the
        // reset's check fails: its status is returned.
        {{ENCODER_ID, ENCODER_ID, 0x00},
         {IdRead(), LimitQuery(), IdRead(), LimitQuery(), W(SLOT, ControlReg(0), 0x06),
          R(SLOT, 0, 0x00)}},
    };
    for (const Case &c : cases) {
        // Each case uses up exactly the reads it queues, so none are left over to upset the next
        // case.
        ulvex_sim_queue_reads(SLOT, 0, c.idReads.data(), c.idReads.size());
        EXPECT_EQ(kov_Ostrin_SetMode(SLOT, 0, 3), KOV_OSTRIN_ERR_MODULE_ID);
        EXPECT_TRUE(TraceIs(c.trace)) << c.idReads.size();
    }
}

TEST_F(AxisConfigTest, ResetWritesBackTheConfigBitsAsRead) {
    SeedCache(SLOT, 1, 1, 0);
    struct Case {
        uint32_t reads;
        uint32_t writes;
    };
    // The write-back is the value read & 0x07, so line bits and higher bits are dropped: 0x1C1
    // becomes 0x01.
    for (const Case c :
         {Case{.reads = 0xFF, .writes = 0x07}, Case{.reads = 0x38, .writes = 0x00},
          Case{.reads = 0x3E, .writes = 0x06}, Case{.reads = 0x1C1, .writes = 0x01}}) {
        ulvex_sim_set_register(SLOT, ControlReg(1), c.reads);
        EXPECT_EQ(kov_Ostrin_ResetEncoder(SLOT, 1), KOV_OSTRIN_OK);
        EXPECT_TRUE(TraceIs({IdRead(), LimitQuery(), R(SLOT, ControlReg(1), c.reads),
                             W(SLOT, ControlReg(1), c.writes)}))
            << std::hex << c.reads;
    }
    ulvex_sim_clear_register(SLOT, ControlReg(1));
    // The module's bits were not cached: the next set sends the cached mode 1.
    EXPECT_EQ(kov_Ostrin_SetXOR(SLOT, 1, 0), KOV_OSTRIN_OK);
    // The last reset wrote 0x01, which is mode 0; had that been cached, this set would send 0x00
    // instead of 0x02.
    EXPECT_TRUE(TraceIs(SetTrace(1, 0x02, 0x3A)));
}

TEST_F(AxisConfigTest, ResetClearsTheCounterAndKeepsTheModuleConfig) {
    SeedCache(SLOT, 2, 0, 0);
    // Real sets are needed here, since SeedCache scripts its reads and leaves the module's own
    // configuration unchanged.
    ASSERT_EQ(kov_Ostrin_SetMode(SLOT, 2, 3), KOV_OSTRIN_OK);
    ASSERT_EQ(kov_Ostrin_SetXOR(SLOT, 2, 1), KOV_OSTRIN_OK);
    ulvex_sim_encoder_set_counter(SLOT, 2, 500);
    // A second axis with a count of its own shows that the reset is confined to the axis named.
    ulvex_sim_encoder_set_counter(SLOT, 1, 600);
    ClearTrace();
    EXPECT_EQ(kov_Ostrin_ResetEncoder(SLOT, 2), KOV_OSTRIN_OK);
    EXPECT_TRUE(TraceIs(
        {IdRead(), LimitQuery(), R(SLOT, ControlReg(2), 0x3F), W(SLOT, ControlReg(2), 0x07)}));
    EXPECT_EQ(Counter(2), 0u);
    EXPECT_EQ(Counter(1), 600u);
}

TEST_F(AxisConfigTest, InitLeavesTheCacheAlone) {
    SeedCache(SLOT, 0, 3, 1);
    EXPECT_EQ(kov_Ostrin_Init(SLOT), KOV_OSTRIN_OK);
    // Init runs the module check too, and its accesses would otherwise precede those of the set.
    ClearTrace();
    EXPECT_EQ(kov_Ostrin_SetXOR(SLOT, 0, 1), KOV_OSTRIN_OK);
    EXPECT_TRUE(TraceIs(SetTrace(0, 0x07, 0x3F)));
}

} // namespace
} // namespace kov::test
