/*
 * Calls the internal axis configuration writer directly, without the export in front of it. A
 * successful call writes the control value and then resets the counter, and a failed module or
 * channel check ends it before any write.
 */
#include <vector>

#include <gtest/gtest.h>

#include "axis_config.h"
#include "encoder_fixture.h"
#include "status.h"

namespace kov::encoder {
namespace {

using test::SLOT;

using WriteAxisConfigTest = test::EncoderTest;

TEST_F(WriteAxisConfigTest, WritesModeInBitsOneTwoAndXorInBitZeroThenResets) {
    struct Case {
        AxisConfig config;
        uint32_t control;
    };
    // The control value is mode * 2 + xorInvert: mode 3 with inversion gives 6 + 1 = 0x07.
    for (const Case c : {Case{.config = {.mode = 0, .xorInvert = 0}, .control = 0x00},
                         Case{.config = {.mode = 0, .xorInvert = 1}, .control = 0x01},
                         Case{.config = {.mode = 1, .xorInvert = 0}, .control = 0x02},
                         Case{.config = {.mode = 1, .xorInvert = 1}, .control = 0x03},
                         Case{.config = {.mode = 2, .xorInvert = 0}, .control = 0x04},
                         Case{.config = {.mode = 2, .xorInvert = 1}, .control = 0x05},
                         Case{.config = {.mode = 3, .xorInvert = 0}, .control = 0x06},
                         Case{.config = {.mode = 3, .xorInvert = 1}, .control = 0x07}}) {
        // A counter that is not zero beforehand makes the reset visible.
        ulvex_sim_encoder_set_counter(SLOT, 1, 77);
        EXPECT_EQ(WriteAxisConfig(SLOT, 1, &c.config), STATUS_OK);
        // Its own check, then the reset's (the set export's check is not in here).
        const std::vector<test::Access> full = test::SetTrace(1, c.control, c.control);
        // SetTrace begins with the export's own two check accesses, which a direct call does not
        // make, so they are skipped.
        EXPECT_TRUE(test::TraceIs({full.begin() + 2, full.end()})) << c.control;
        uint32_t count = 1;
        ulvex_sim_encoder_get_counter(SLOT, 1, &count);
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(WriteAxisConfigTest, FailedCheckWritesNothing) {
    // Axes run from 0 to 2, so 3 is the first one refused, after the identification read and limit
    // query.
    const AxisConfig config = {3, 1};
    EXPECT_EQ(WriteAxisConfig(SLOT, 3, &config), ERR_CHANNEL);
    EXPECT_TRUE(test::TraceIs({test::IdRead(), test::LimitQuery()}));
}

} // namespace
} // namespace kov::encoder
