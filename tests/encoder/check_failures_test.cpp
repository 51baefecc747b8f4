// Every export that runs the module check: a failed check returns its status,
// touches nothing beyond the check's own accesses and leaves out-parameters
// as they were.
#include <array>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encoder_fixture.h"
#include "kov_Ostrin.h"

namespace kov::test {
namespace {

// Slot layout of these tests besides the encoder module in SLOT.
constexpr int32_t OTHER_ENCODER_SLOT = 4;
// A module is present here but answers register 0 with 0x64 instead of the encoder ID, so the
// check fails on the ID.
constexpr int32_t PWM_SLOT = 2;
// Register 0 of an empty slot reads 0xFF, which fails the ID comparison in the same way as a wrong
// module.
constexpr int32_t EMPTY_SLOT = 6;

struct CheckedExport {
    const char *name;
    // False for a call that ignores its axis argument; RunEveryFailure then skips the cases with a
    // nonzero axis, whose expected status such a call could not return.
    bool takesAxis;
    // Calls the export; fails the test if it wrote an out-parameter.
    std::function<int32_t(int32_t slot, int32_t axis)> call;
};

// Calls with out-parameters preset them to UNTOUCHED and compare afterwards, inside the lambda, so
// the runner needs to know only the returned status.
const std::vector<CheckedExport> CHECKED_EXPORTS = {
    {"Init", false, [](int32_t slot, int32_t) { return kov_Ostrin_Init(slot); }},
    // The set operations with a valid and an invalid value: the check comes
    // before the value test.
    {"SetMode 2", true,
     [](int32_t slot, int32_t axis) { return kov_Ostrin_SetMode(slot, axis, 2); }},
    {"SetMode 9", true,
     [](int32_t slot, int32_t axis) { return kov_Ostrin_SetMode(slot, axis, 9); }},
    {"SetXOR 0", true, [](int32_t slot, int32_t axis) { return kov_Ostrin_SetXOR(slot, axis, 0); }},
    {"SetXOR 2", true, [](int32_t slot, int32_t axis) { return kov_Ostrin_SetXOR(slot, axis, 2); }},
    {"GetMode", true,
     [](int32_t slot, int32_t axis) {
         int32_t mode = UNTOUCHED;
         const int32_t status = kov_Ostrin_GetMode(slot, axis, &mode);
         EXPECT_EQ(mode, UNTOUCHED);
         return status;
     }},
    {"GetXOR", true,
     [](int32_t slot, int32_t axis) {
         int32_t value = UNTOUCHED;
         const int32_t status = kov_Ostrin_GetXOR(slot, axis, &value);
         EXPECT_EQ(value, UNTOUCHED);
         return status;
     }},
    {"ResetEncoder", true,
     [](int32_t slot, int32_t axis) { return kov_Ostrin_ResetEncoder(slot, axis); }},
    {"Read32BitEncoder", true,
     [](int32_t slot, int32_t axis) {
         uint32_t count = UNTOUCHED;
         const int32_t status = kov_Ostrin_Read32BitEncoder(slot, axis, &count);
         EXPECT_EQ(count, static_cast<uint32_t>(UNTOUCHED));
         return status;
     }},
    {"GetLineStatus", true,
     [](int32_t slot, int32_t axis) {
         // Three separate variables, so that a write through any one of the pointers is noticed.
         int32_t first = UNTOUCHED;
         int32_t second = UNTOUCHED;
         int32_t index = UNTOUCHED;
         const int32_t status = kov_Ostrin_GetLineStatus(slot, axis, &first, &second, &index);
         EXPECT_EQ(first, UNTOUCHED);
         EXPECT_EQ(second, UNTOUCHED);
         EXPECT_EQ(index, UNTOUCHED);
         return status;
     }},
    {"GetIndex", true,
     [](int32_t slot, int32_t axis) {
         int32_t index = UNTOUCHED;
         const int32_t status = kov_Ostrin_GetIndex(slot, axis, &index);
         EXPECT_EQ(index, UNTOUCHED);
         return status;
     }},
};

// One way for the check to fail. The rows fix its order: the slot must lie in 0 to 7, then the ID
// is read, then the slot limit is queried, and the axis is tested last. Where two things are
// wrong, the earlier test decides the status: an empty slot with axis 3 reports the module ID, not
// the channel.
struct CheckFailure {
    const char *what;
    // The limit the simulator reports, separate from the fixed slot range: slot 8 is refused even
    // under a limit of 9, and slot 4 is refused under a limit of 3.
    int32_t limit;
    int32_t slot;
    int32_t axis;
    int32_t status;
    // Shows how far the check got: empty when the slot number is refused, the ID read alone when
    // the ID is wrong, and the limit query as well when the limit or the axis is at fault.
    std::vector<Access> trace;
};

// clang-format off
const std::vector<CheckFailure> CHECK_FAILURES = {
    {"slot -1",                     7,       -1,                 0,       KOV_OSTRIN_ERR_SLOT,      {}},
    {"slot 8 under a limit of 9",   9,       8,                  0,       KOV_OSTRIN_ERR_SLOT,      {}},
    {"slot INT_MIN",                7,       INT_MIN,            0,       KOV_OSTRIN_ERR_SLOT,      {}},
    {"empty slot",                  7,       EMPTY_SLOT,         0,       KOV_OSTRIN_ERR_MODULE_ID, {R(EMPTY_SLOT, 0, 0xFF)}},
    {"PWM module",                  7,       PWM_SLOT,           0,       KOV_OSTRIN_ERR_MODULE_ID, {R(PWM_SLOT, 0, 0x64)}},
    {"encoder above the limit",     3,       OTHER_ENCODER_SLOT, 0,       KOV_OSTRIN_ERR_SLOT,      {IdRead(OTHER_ENCODER_SLOT), L(3)}},
    {"empty slot above the limit",  3,       EMPTY_SLOT,         0,       KOV_OSTRIN_ERR_MODULE_ID, {R(EMPTY_SLOT, 0, 0xFF)}},
    {"negative limit",              -1,      SLOT,               0,       KOV_OSTRIN_ERR_SLOT,      {IdRead(), L(-1)}},
    {"limit INT_MIN",               INT_MIN, 0,                  0,       KOV_OSTRIN_ERR_SLOT,      {IdRead(0), L(INT_MIN)}},
    {"axis 3",                      7,       SLOT,               3,       KOV_OSTRIN_ERR_CHANNEL,   {IdRead(), L(7)}},
    {"axis -1",                     7,       SLOT,               -1,      KOV_OSTRIN_ERR_CHANNEL,   {IdRead(), L(7)}},
    {"axis INT_MAX",                7,       SLOT,               INT_MAX, KOV_OSTRIN_ERR_CHANNEL,   {IdRead(), L(7)}},
    {"slot 9 with axis 12",         7,       9,                  12,      KOV_OSTRIN_ERR_SLOT,      {}},
    {"empty slot with axis 3",      7,       EMPTY_SLOT,         3,       KOV_OSTRIN_ERR_MODULE_ID, {R(EMPTY_SLOT, 0, 0xFF)}},
    {"above the limit with axis 3", 3,       OTHER_ENCODER_SLOT, 3,       KOV_OSTRIN_ERR_SLOT,      {IdRead(OTHER_ENCODER_SLOT), L(3)}},
};
// clang-format on

// Every slot the failing cases name.
constexpr std::array<int32_t, 5> NAMED_SLOTS = {0, PWM_SLOT, SLOT, OTHER_ENCODER_SLOT, EMPTY_SLOT};

class EncoderCheckTest : public EncoderTest {
  protected:
    void SetUp() override {
        EncoderTest::SetUp();
        LayOut();
    }
    // Can be called again to undo EncodersEverywhere, which is why it places the PWM module and
    // the empty slot explicitly. SLOT needs no entry, as both layouts have an encoder there.
    static void LayOut() {
        ulvex_sim_place_module(0, ULVEX_SIM_ENCODER);
        ulvex_sim_place_module(OTHER_ENCODER_SLOT, ULVEX_SIM_ENCODER);
        ulvex_sim_place_module(PWM_SLOT, ULVEX_SIM_PWM);
        ulvex_sim_place_module(EMPTY_SLOT, ULVEX_SIM_EMPTY);
    }
    // Gives each named slot a module that passes the check. Without this, the PWM and empty slots
    // could neither have their cache entries filled nor show them through a set.
    static void EncodersEverywhere() {
        for (const int32_t slot : NAMED_SLOTS) {
            ulvex_sim_place_module(slot, ULVEX_SIM_ENCODER);
        }
    }
};

// Runs each export against each failure that applies to it. It leaves the modules as the caller
// placed them, so LayOut must be in force beforehand.
void RunEveryFailure() {
    for (const CheckedExport &e : CHECKED_EXPORTS) {
        for (const CheckFailure &c : CHECK_FAILURES) {
            if (c.axis != 0 && !e.takesAxis) {
                continue;
            }
            SCOPED_TRACE(std::string(e.name) + ", " + c.what);
            ulvex_sim_set_slot_limit(c.limit);
            EXPECT_EQ(e.call(c.slot, c.axis), c.status);
            EXPECT_TRUE(TraceIs(c.trace));
        }
    }
    // The last case leaves a limit of 3, under which later calls on slots 4 and 6 would fail.
    ulvex_sim_set_slot_limit(DEFAULT_SLOT_LIMIT);
}

TEST_F(EncoderCheckTest, FailedCheckReturnsItsStatusAndTouchesNothingElse) {
    RunEveryFailure();
}

TEST_F(EncoderCheckTest, FailedCallsLeaveTheCacheAlone) {
    // Mode 3 and XOR bit 1 in every entry of the slots named, which also holds
    // the entries an axis of -1 or 3 would reach if used as an index.
    EncodersEverywhere();
    // With three entries to a slot, axis -1 of slot 3 would fall on the last entry of slot 2, and
    // axis 3 on the first entry of slot 4; both are seeded here.
    for (const int32_t slot : NAMED_SLOTS) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            SeedCache(slot, axis, 3, 1);
        }
    }
    // Brings back the PWM module and the empty slot, or the cases that expect a wrong ID would
    // pass the check.
    LayOut();
    RunEveryFailure();

    // The sets below need passing checks to reach their control write; the cache belongs to the
    // library, so changing modules does not disturb it.
    EncodersEverywhere();
    for (const int32_t slot : NAMED_SLOTS) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot << " axis " << axis);
            // Each set sends the other field from the cache: both must still be there.
            EXPECT_EQ(kov_Ostrin_SetXOR(slot, axis, 1), KOV_OSTRIN_OK);
            // Entries 0 to 3 are the ID reads and limit queries of two checks, so entry 4 is the
            // control write. Mode 3 and XOR 1 give 3 << 1 | 1 = 0x07.
            EXPECT_EQ(Trace().at(4), W(slot, ControlReg(axis), 0x07));
            // The trace accumulates, so without clearing it index 4 would still point into the
            // previous call.
            ClearTrace();
            EXPECT_EQ(kov_Ostrin_SetMode(slot, axis, 3), KOV_OSTRIN_OK);
            EXPECT_EQ(Trace().at(4), W(slot, ControlReg(axis), 0x07));
            ClearTrace();
        }
    }
}

} // namespace
} // namespace kov::test
