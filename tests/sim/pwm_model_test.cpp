// The simulated PWM module's registers as its control API reports them.
#include <gtest/gtest.h>

#include "sdk_imports.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

// Writes raw values to the PWM module's registers through the port and checks, through the
// simulator's query calls, what the model made of them. Register 7 holds a bit mask of selected
// channels, and registers 8 to 15 act on the channel it selects, so the tests write 7 first.
// Registers 2 to 6 act on the module as a whole: three masks, the sync stop and the sync start.
constexpr int32_t SLOT = 4;

class PwmModelTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
    }
    static void Write(uint32_t reg, uint32_t value) { _kov_outp(Address(SLOT, reg), value); }
    static ulvex_sim_pwm_channel Channel(int32_t channel) {
        // Checked with EXPECT because a fatal ASSERT cannot be used in a function that returns a
        // value; the zeroed state keeps the result defined if the query fails.
        ulvex_sim_pwm_channel state{};
        EXPECT_EQ(ulvex_sim_pwm_get_channel(SLOT, channel, &state), 0);
        return state;
    }
    static ulvex_sim_pwm_masks Masks() {
        ulvex_sim_pwm_masks masks{};
        EXPECT_EQ(ulvex_sim_pwm_get_masks(SLOT, &masks), 0);
        return masks;
    }
};

TEST_F(PwmModelTest, ChannelRegistersLandInTheSelectedChannel) {
    Write(7, 0x20); // channel 5
    // Registers 8 to 13 are the low and high bytes of three 16-bit counts: 0x2C and 0x01 make
    // 0x012C, which is 300. In 0x1C the low three bits give prescaler 4.
    const uint32_t writes[][2] = {{8, 0x34},  {9, 0x112}, {10, 0x78}, {11, 0x56},
                                  {12, 0x2C}, {13, 0x01}, {14, 0x1C}, {15, 0}};
    for (const auto &w : writes) {
        Write(w[0], w[1]);
    }
    // The table's last entry already wrote register 15, so this is the second start; the write
    // itself counts, whatever its value.
    Write(15, 0);
    const ulvex_sim_pwm_channel five = Channel(5);
    EXPECT_EQ(five.high_count, 0x1234); // only the low 8 bits of each write count
    EXPECT_EQ(five.low_count, 0x5678);
    EXPECT_EQ(five.burst_count, 300);
    EXPECT_EQ(five.config, 0x1C);
    EXPECT_EQ(five.prescaler, 4);
    EXPECT_EQ(five.enable, 1);
    EXPECT_EQ(five.count_mode, 1);
    EXPECT_EQ(five.starts, 2u);
    for (const int32_t other : {0, 4, 6, 7}) {
        const ulvex_sim_pwm_channel state = Channel(other);
        EXPECT_EQ(state.high_count | state.low_count | state.burst_count | state.config, 0)
            << other;
        EXPECT_EQ(state.starts, 0u) << other;
    }
    // A later write to one register of a pair keeps the other byte.
    Write(8, 0xFF);
    EXPECT_EQ(Channel(5).high_count, 0x12FF);
}

TEST_F(PwmModelTest, ChannelWritesWithoutASingleSelectedChannelAreDropped) {
    // No bit, two bits and all eight bits: none of these names exactly one channel.
    for (const uint32_t selection : {0x00u, 0x03u, 0xFFu}) {
        Write(7, selection);
        Write(8, 0x11);
        Write(14, 0x0F);
        Write(15, 0);
    }
    for (int32_t channel = 0; channel < 8; ++channel) {
        const ulvex_sim_pwm_channel state = Channel(channel);
        EXPECT_EQ(state.high_count, 0) << channel;
        EXPECT_EQ(state.config, 0) << channel;
        EXPECT_EQ(state.starts, 0u) << channel;
    }
    // The mask is still stored, although the channel writes made under it are dropped.
    EXPECT_EQ(Masks().selection, 0xFF);
}

TEST_F(PwmModelTest, MaskRegistersReadBackWhatWasWritten) {
    EXPECT_EQ(_kov_inp(Address(SLOT, 2)), 0);
    Write(2, 0x1A5);
    Write(3, 0x0C);
    Write(4, 0x30);
    EXPECT_EQ(_kov_inp(Address(SLOT, 2)), 0xA5);
    EXPECT_EQ(_kov_inp(Address(SLOT, 3)), 0x0C);
    EXPECT_EQ(_kov_inp(Address(SLOT, 4)), 0x30);
    // A write to 6 counts a sync start and a write to 5 a sync stop; neither changes what the
    // register reads back.
    Write(6, 1);
    Write(6, 1);
    Write(5, 1);
    const ulvex_sim_pwm_masks masks = Masks();
    EXPECT_EQ(masks.sync_mask, 0xA5);
    EXPECT_EQ(masks.trigger1_mask, 0x0C);
    EXPECT_EQ(masks.trigger2_mask, 0x30);
    EXPECT_EQ(masks.sync_starts, 2u);
    EXPECT_EQ(masks.sync_stops, 1u);
    // Register 5 still reads the selection, register 6 the firmware version.
    Write(7, 0x02);
    EXPECT_EQ(_kov_inp(Address(SLOT, 5)), 0x02);
    EXPECT_EQ(_kov_inp(Address(SLOT, 6)), 0x01);
}

TEST_F(PwmModelTest, PlacingAModuleStartsItAfresh) {
    Write(7, 0x01);
    Write(14, 0x08);
    Write(2, 0x01);
    // SetUp has already placed a module in this slot, so this one replaces it and must not inherit
    // its registers.
    ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
    EXPECT_EQ(Channel(0).config, 0);
    EXPECT_EQ(Masks().sync_mask, 0);
}

TEST_F(PwmModelTest, StateQueriesRefuseBadArguments) {
    ulvex_sim_place_module(1, ULVEX_SIM_ENCODER);
    ulvex_sim_pwm_channel state{};
    ulvex_sim_pwm_masks masks{};
    // 8 and -1 lie just outside channels 0 to 7, and slot 1 holds a module of another kind.
    EXPECT_EQ(ulvex_sim_pwm_get_channel(SLOT, 8, &state), -1);
    EXPECT_EQ(ulvex_sim_pwm_get_channel(SLOT, -1, &state), -1);
    EXPECT_EQ(ulvex_sim_pwm_get_channel(SLOT, 0, nullptr), -1);
    EXPECT_EQ(ulvex_sim_pwm_get_channel(1, 0, &state), -1);
    EXPECT_EQ(ulvex_sim_pwm_get_channel(0, 0, &state), -1);
    EXPECT_EQ(ulvex_sim_pwm_get_masks(8, &masks), -1);
    EXPECT_EQ(ulvex_sim_pwm_get_masks(1, &masks), -1);
    EXPECT_EQ(ulvex_sim_pwm_get_masks(SLOT, nullptr), -1);
    EXPECT_TRUE(TraceIs({}));
}

} // namespace
} // namespace kov::test
