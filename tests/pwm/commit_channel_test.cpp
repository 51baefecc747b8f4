// CommitChannel: the select, confirm and write sequence of each register group.
#include <gtest/gtest.h>

#include "commit_channel.h"
#include "pwm_registers.h"
#include "pwm_trace.h"

namespace kov::pwm {
namespace {

using test::Access;
using test::R;
using test::TraceIs;
using test::W;
using test::pwm::Accesses;
using test::pwm::Commit;
using test::pwm::FailedCommit;

constexpr int32_t SLOT = 3;

class CommitChannelTest : public test::SimTest {
  protected:
    // The base fixture is set up before the module is placed in the slot. The tests below expect
    // the module check on this slot to read the PWM module's ID.
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
    }
};

PwmChannelState Counts(uint32_t high, uint32_t low) {
    return {high, low, 0, 0, 0, 0};
}
PwmChannelState Burst(uint32_t count) {
    return {0, 0, count, 0, 0, 0};
}
// The parameters run from the top bit down, the reverse of the record's last three fields, so a
// call reads like the byte it makes: Config(1, 1, 4) is 1 << 4, 1 << 3 and 4, together 0x1C.
PwmChannelState Config(uint8_t countMode, uint8_t enable, uint8_t prescaler) {
    return {0, 0, 0, prescaler, enable, countMode};
}

TEST_F(CommitChannelTest, EachKindWritesItsGroupFromTheRecord) {
    struct Case {
        const char *what;
        int32_t channel;
        PwmChannelState state;
        CommitKind kind;
        Accesses group;
    };
    // Counts and bursts are split into a low byte and the rest: 500 is 0x1F4, so 0xF4 and 0x01;
    // 70000 is 0x11170, so 0x70 and 0x111. Burst 0 is sent as 1 in register 12 alone, while burst
    // 1 writes both registers. Enable 2 is shifted by 3 and lands on the count mode bit, and count
    // mode 0x11 shifts to 0x110, of which 0x10 is left. A start sends 0 and nothing of the record.
    const Case cases[] = {
        {"counts",
         0,
         Counts(500, 1000),
         COMMIT_COUNTS,
         {W(SLOT, 8, 0xF4), W(SLOT, 9, 0x01), W(SLOT, 10, 0xE8), W(SLOT, 11, 0x03)}},
        // The high register is handed the whole shifted count and keeps bits 8 to 15.
        {"counts 65536",
         7,
         Counts(65536, 0),
         COMMIT_COUNTS,
         {W(SLOT, 8, 0x00), W(SLOT, 9, 0x100), W(SLOT, 10, 0), W(SLOT, 11, 0)}},
        {"burst 0", 1, Burst(0), COMMIT_BURST, {W(SLOT, 12, 1)}},
        {"burst 1", 1, Burst(1), COMMIT_BURST, {W(SLOT, 12, 0x01), W(SLOT, 13, 0x00)}},
        {"burst 300", 2, Burst(300), COMMIT_BURST, {W(SLOT, 12, 0x2C), W(SLOT, 13, 0x01)}},
        {"burst 70000", 2, Burst(70000), COMMIT_BURST, {W(SLOT, 12, 0x70), W(SLOT, 13, 0x111)}},
        {"config 1/1/4", 4, Config(1, 1, 4), COMMIT_CONFIG, {W(SLOT, 14, 0x1C)}},
        {"config 0/0/7", 4, Config(0, 0, 7), COMMIT_CONFIG, {W(SLOT, 14, 0x07)}},
        // No field is masked to its bits; what passes bit 7 is lost.
        {"enable 2", 5, Config(0, 2, 0), COMMIT_CONFIG, {W(SLOT, 14, 0x10)}},
        {"prescaler 9", 5, Config(0, 0, 9), COMMIT_CONFIG, {W(SLOT, 14, 0x09)}},
        {"count mode 0x11", 5, Config(0x11, 0, 0), COMMIT_CONFIG, {W(SLOT, 14, 0x10)}},
        {"start", 6, Config(1, 1, 7), COMMIT_START, {W(SLOT, 15, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommitChannel(SLOT, c.channel, c.state, c.kind), STATUS_OK);
        EXPECT_TRUE(TraceIs(Commit(SLOT, c.channel, c.group)));
    }
}

// The refused selection ends the commit at the read-back for every kind, so none of the non-zero
// fields may show up in a write.
TEST_F(CommitChannelTest, UnconfirmedSelectionWritesNoGroup) {
    const PwmChannelState state{500, 1000, 300, 4, 1, 1};
    for (const CommitKind kind : {COMMIT_COUNTS, COMMIT_BURST, COMMIT_CONFIG, COMMIT_START}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // One call spoils one selection, so it has to be repeated for each kind.
        ulvex_sim_pwm_fail_select(SLOT, 1);
        EXPECT_EQ(CommitChannel(SLOT, 2, state, kind), ERR_CHANNEL_SELECT);
        EXPECT_TRUE(TraceIs(FailedCommit(SLOT, 2)));
    }
    // A read-back of another channel's mask is no confirmation either.
    ulvex_sim_set_register(SLOT, 5, 0x08);
    // Channel 2 selects with mask 0x04, and the register answers 0x08, the mask of channel 3. The
    // read-back must equal the mask sent; being non-zero is not enough.
    EXPECT_EQ(CommitChannel(SLOT, 2, state, COMMIT_START), ERR_CHANNEL_SELECT);
    EXPECT_TRUE(TraceIs({test::pwm::Check(SLOT), W(SLOT, 7, 0x04), R(SLOT, 5, 0x08)}));
}

TEST_F(CommitChannelTest, FailedCheckWritesNothing) {
    const PwmChannelState state{};
    struct Case {
        int32_t slot, channel, status;
        Accesses trace;
    };
    // The rows follow the order of the checks. A slot outside 0 to 7 is refused before any access,
    // a wrong ID after the one read of register 0, and a channel outside 0 to 7 only after that
    // read has succeeded.
    const Case cases[] = {
        {8, 0, ERR_SLOT, {}},
        {-1, 0, ERR_SLOT, {}},
        {1, 0, ERR_MODULE_ID, {R(1, 0, 0xFF)}},
        {SLOT, 8, ERR_CHANNEL, {test::pwm::Check(SLOT)}},
        {SLOT, -1, ERR_CHANNEL, {test::pwm::Check(SLOT)}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CommitChannel(c.slot, c.channel, state, COMMIT_CONFIG), c.status)
            << c.slot << "/" << c.channel;
        EXPECT_TRUE(TraceIs(c.trace));
    }
}

// Four commits of one record must add up to the whole channel. The counts fit in 16 bits, so they
// latch unchanged. Channel 5 is looked at last to show that a neighbour of the selected channel
// stays as it was.
TEST_F(CommitChannelTest, TheModuleLatchesTheGroupsInTheSelectedChannel) {
    const PwmChannelState state{0x1234, 0x5678, 0x9ABC, 4, 1, 1};
    for (const CommitKind kind : {COMMIT_COUNTS, COMMIT_BURST, COMMIT_CONFIG, COMMIT_START}) {
        ASSERT_EQ(CommitChannel(SLOT, 6, state, kind), STATUS_OK);
    }
    const ulvex_sim_pwm_channel latched = test::pwm::SimChannel(SLOT, 6);
    EXPECT_EQ(latched.high_count, 0x1234);
    EXPECT_EQ(latched.low_count, 0x5678);
    EXPECT_EQ(latched.burst_count, 0x9ABC);
    EXPECT_EQ(latched.config, 0x1C);
    EXPECT_EQ(latched.starts, 1u);
    EXPECT_EQ(test::pwm::SimChannel(SLOT, 5).config, 0);
}

} // namespace
} // namespace kov::pwm
