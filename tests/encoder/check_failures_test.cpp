// Every export that runs the module check: a failed check returns its status,
// touches nothing beyond the check's own accesses and leaves out-parameters
// as they were.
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
constexpr int32_t PWM_SLOT = 2;
constexpr int32_t EMPTY_SLOT = 6;

struct CheckedExport {
    const char *name;
    bool takesAxis;
    // Calls the export; fails the test if it wrote an out-parameter.
    std::function<int32_t(int32_t slot, int32_t axis)> call;
};

const std::vector<CheckedExport> CHECKED_EXPORTS = {
    {"Init", false, [](int32_t slot, int32_t) { return kov_Ostrin_Init(slot); }},
    {"Read32BitEncoder", true,
     [](int32_t slot, int32_t axis) {
         uint32_t count = UNTOUCHED;
         const int32_t status = kov_Ostrin_Read32BitEncoder(slot, axis, &count);
         EXPECT_EQ(count, static_cast<uint32_t>(UNTOUCHED));
         return status;
     }},
    {"GetLineStatus", true,
     [](int32_t slot, int32_t axis) {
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

struct CheckFailure {
    const char *what;
    int32_t limit;
    int32_t slot;
    int32_t axis;
    int32_t status;
    std::vector<Access> trace;
};

const std::vector<CheckFailure> CHECK_FAILURES = {
    {"slot -1", 7, -1, 0, KOV_OSTRIN_ERR_SLOT, {}},
    {"slot 8 under a limit of 9", 9, 8, 0, KOV_OSTRIN_ERR_SLOT, {}},
    {"slot INT_MIN", 7, INT_MIN, 0, KOV_OSTRIN_ERR_SLOT, {}},
    {"empty slot", 7, EMPTY_SLOT, 0, KOV_OSTRIN_ERR_MODULE_ID, {R(EMPTY_SLOT, 0, 0xFF)}},
    {"PWM module", 7, PWM_SLOT, 0, KOV_OSTRIN_ERR_MODULE_ID, {R(PWM_SLOT, 0, 0x64)}},
    {"encoder above the limit",
     3,
     OTHER_ENCODER_SLOT,
     0,
     KOV_OSTRIN_ERR_SLOT,
     {IdRead(OTHER_ENCODER_SLOT), L(3)}},
    {"empty slot above the limit",
     3,
     EMPTY_SLOT,
     0,
     KOV_OSTRIN_ERR_MODULE_ID,
     {R(EMPTY_SLOT, 0, 0xFF)}},
    {"negative limit", -1, SLOT, 0, KOV_OSTRIN_ERR_SLOT, {IdRead(), L(-1)}},
    {"limit INT_MIN", INT_MIN, 0, 0, KOV_OSTRIN_ERR_SLOT, {IdRead(0), L(INT_MIN)}},
    {"axis 3", 7, SLOT, 3, KOV_OSTRIN_ERR_CHANNEL, {IdRead(), L(7)}},
    {"axis -1", 7, SLOT, -1, KOV_OSTRIN_ERR_CHANNEL, {IdRead(), L(7)}},
    {"axis INT_MAX", 7, SLOT, INT_MAX, KOV_OSTRIN_ERR_CHANNEL, {IdRead(), L(7)}},
    {"slot 9 with axis 12", 7, 9, 12, KOV_OSTRIN_ERR_SLOT, {}},
    {"empty slot with axis 3",
     7,
     EMPTY_SLOT,
     3,
     KOV_OSTRIN_ERR_MODULE_ID,
     {R(EMPTY_SLOT, 0, 0xFF)}},
    {"above the limit with axis 3",
     3,
     OTHER_ENCODER_SLOT,
     3,
     KOV_OSTRIN_ERR_SLOT,
     {IdRead(OTHER_ENCODER_SLOT), L(3)}},
};

class EncoderCheckTest : public EncoderTest {
  protected:
    void SetUp() override {
        EncoderTest::SetUp();
        ulvex_sim_place_module(0, ULVEX_SIM_ENCODER);
        ulvex_sim_place_module(OTHER_ENCODER_SLOT, ULVEX_SIM_ENCODER);
        ulvex_sim_place_module(PWM_SLOT, ULVEX_SIM_PWM);
    }
};

TEST_F(EncoderCheckTest, FailedCheckReturnsItsStatusAndTouchesNothingElse) {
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
}

} // namespace
} // namespace kov::test
