// The simulated PWM module's outputs over virtual time, driven through the
// driver's exports and read back from the waveform file.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kov_Varnel.h"
#include "sdk_imports.h"
#include "sim_trace.h"
#include "vcd_reader.h"

namespace kov::test {
namespace {

// Sets up PWM channels through the driver, moves the virtual clock to chosen microseconds and
// compares the edges recorded in the waveform file with times worked out by hand. The fixture
// places the module and opens the file before each test, so every setting and start is recorded
// from time 0. A test then configures, starts and advances, and calls Waveform last, because that
// closes the file. Level queries still work afterwards, since they ask the simulator and not the
// file.
constexpr int32_t SLOT = 2;
using Times = std::vector<uint64_t>;

// Built by appending: GCC 12 warns wrongly of overlap on a literal + string.
std::string Out(int32_t channel) {
    std::string name = "slot2_pwm.out";
    name += std::to_string(channel);
    return name;
}

class PwmOutputTest : public SimTest {
  protected:
    // The module must be in its slot before the driver calls address it, and the file is opened
    // last so that it records the module's signals.
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_EQ(ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM), 0);
        // The driver's channel records outlive a test: back to continuous.
        for (int32_t channel = 0; channel < 8; ++channel) {
            ASSERT_EQ(kov_Varnel_SetPWMCountMode(SLOT, channel, 0), 0);
        }
        ASSERT_EQ(ulvex_sim_vcd_open(path_.c_str()), 0);
    }
    void TearDown() override {
        SimTest::TearDown();
        std::remove(path_.c_str());
    }
    // Closes the waveform file and reads it back.
    VcdReader Waveform() {
        // The file must be closed before it is read; changes made after this call are not in the
        // result.
        ulvex_sim_vcd_close();
        VcdReader vcd;
        EXPECT_TRUE(vcd.Load(path_));
        return vcd;
    }
    // An ASSERT here returns from this helper only, so after a failure the calling test still runs
    // on. The same holds for Start.
    static void Duty(int32_t channel, uint32_t hertz, uint32_t percent) {
        ASSERT_EQ(kov_Varnel_SetPWMDuty(SLOT, channel, hertz, percent), 0);
    }
    static void Start(int32_t channel) { ASSERT_EQ(kov_Varnel_PWMStart(SLOT, channel), 0); }
    // Moves the clock to the absolute time us.
    static void AdvanceTo(uint64_t us) { ulvex_sim_advance(us - ulvex_sim_now()); }

    const std::string &Path() const { return path_; }

  private:
    // In this build's folder: two runs never write one output file.
    std::string path_ = std::string(TEST_FILE_DIR) + "pwm_output_test.vcd";
};

// The times are the leading edges of each output, not all of them; a long run records many more.
struct TimingCase {
    const char *name;
    uint32_t highUs;
    uint32_t lowUs;
    Times rises;
    Times falls;
};

TEST_F(PwmOutputTest, ContinuousOutputFollowsTheCountsAndPrescaler) {
    const TimingCase cases[] = {
        {"1 kHz at 25 %", 250, 750, {0, 1000, 2000}, {250, 1250, 2250}},
        // 250,000 and 750,000 us need prescaler 4: counts of 16 us each.
        {"1 Hz at 25 %", 250000, 750000, {0, 1000000, 2000000}, {250000, 1250000, 2250000}},
        {"100 % duty", 1000, 0, {0}, {}},
        {"0 % duty", 0, 1000, {}, {}},
        {"both counts 0", 0, 0, {}, {}},
    };
    // Case n runs on channel n, and all start at time 0 because the clock has not moved. The 1 Hz
    // case needs 16 us counts since 750,000 us would be 93,750 counts of 8 us, too many for 16
    // bits; at 16 us it is 46,875.
    for (int32_t channel = 0; channel < 5; ++channel) {
        const TimingCase &c = cases[channel];
        ASSERT_EQ(kov_Varnel_SetPWMDutyCount(SLOT, channel, c.highUs, c.lowUs), 0) << c.name;
        Start(channel);
    }
    AdvanceTo(2500000);
    const VcdReader vcd = Waveform();
    for (int32_t channel = 0; channel < 5; ++channel) {
        const TimingCase &c = cases[channel];
        Times rises = vcd.Rises(Out(channel));
        Times falls = vcd.Falls(Out(channel));
        // Cuts the record to the length of the expected list. It never pads, so a record with too
        // few edges still fails the comparison.
        rises.resize(std::min(rises.size(), c.rises.size()));
        falls.resize(std::min(falls.size(), c.falls.size()));
        EXPECT_EQ(rises, c.rises) << c.name;
        EXPECT_EQ(falls, c.falls) << c.name;
    }
    // The 1 kHz channel toggled all the way, a new period at the last instant too.
    EXPECT_EQ(vcd.Rises(Out(0)).size(), 2501u);
    // Falls come at 250 + 1000 k; the last one by 2,500,000 is at 2,499,250, with k = 2499, so
    // there is one fewer than the rises.
    EXPECT_EQ(vcd.Falls(Out(0)).size(), 2500u);
    // Channel 2 is the 100 % case: still high after 2.5 s.
    EXPECT_EQ(ulvex_sim_pwm_output(SLOT, 2), 1);
}

TEST_F(PwmOutputTest, ABurstMakesExactlyItsPulsesThenStaysLow) {
    // Count mode 1 is a burst of the set number of pulses. Three pulses of 500 us from 100 rise at
    // 100, 1100 and 2100, and the last falls at 2600, long before the second start at 10000.
    ASSERT_EQ(kov_Varnel_SetPWMCountMode(SLOT, 1, 1), 0);
    ASSERT_EQ(kov_Varnel_SetBurstCount(SLOT, 1, 3), 0);
    Duty(1, 1000, 50);
    AdvanceTo(100);
    Start(1);
    AdvanceTo(10000);
    // A second start makes a whole new burst.
    Start(1);
    AdvanceTo(20000);
    const VcdReader vcd = Waveform();
    EXPECT_EQ(vcd.Rises(Out(1)), (Times{100, 1100, 2100, 10000, 11000, 12000}));
    EXPECT_EQ(vcd.Falls(Out(1)), (Times{600, 1600, 2600, 10500, 11500, 12500}));
    EXPECT_EQ(ulvex_sim_pwm_output(SLOT, 1), 0);
}

TEST_F(PwmOutputTest, TheSyncGroupStartsAndStopsInTheSameMicrosecond) {
    const int32_t group[] = {1, 3, 6};
    const uint32_t hertz[] = {1000, 300, 7};
    for (int i = 0; i < 3; ++i) {
        Duty(group[i], hertz[i], 40);
        ASSERT_EQ(kov_Varnel_SetSyncChannel(SLOT, group[i], 1), 0);
    }
    Duty(0, 1000, 40);
    ASSERT_EQ(kov_Varnel_SetSyncChannel(SLOT, 0, 1), 0);
    ASSERT_EQ(kov_Varnel_SetSyncChannel(SLOT, 0, 0), 0); // out again: stays still
    AdvanceTo(123);
    ASSERT_EQ(kov_Varnel_SyncStart(SLOT), 0);
    // At 40 % the 1000 Hz member is high from 1123 to 1523, the 300 Hz one from 123 to about 1456,
    // and the 7 Hz one for some 57 ms. So 1400 falls inside a pulse of all three, and the low
    // level seen then can only come from the stop.
    AdvanceTo(1400); // every member is in its high phase
    ASSERT_EQ(kov_Varnel_SyncStop(SLOT), 0);
    AdvanceTo(10000);
    const VcdReader vcd = Waveform();
    for (const int32_t channel : group) {
        ASSERT_FALSE(vcd.Rises(Out(channel)).empty()) << channel;
        EXPECT_EQ(vcd.Rises(Out(channel)).front(), 123u) << channel;
        // The last change is the stop itself: nothing moves between 1400 and 10000.
        EXPECT_EQ(vcd.Changes(Out(channel)).back(), (std::pair<uint64_t, uint64_t>{1400, 0}))
            << channel;
    }
    EXPECT_EQ(vcd.Changes(Out(0)).size(), 1u); // only the initial dump
}

TEST_F(PwmOutputTest, AStopHoldsTheOutputLowUntilTheNextStart) {
    Duty(0, 1000, 25);
    Start(0);
    AdvanceTo(1100); // in the second pulse
    ASSERT_EQ(kov_Varnel_PWMStop(SLOT, 0), 0);
    AdvanceTo(5000);
    EXPECT_EQ(ulvex_sim_pwm_output(SLOT, 0), 0);
    Start(0);
    AdvanceTo(5300);
    // Init stops every channel too, and keeps its settings for the next start.
    ASSERT_EQ(kov_Varnel_Init(SLOT), 0);
    AdvanceTo(7000);
    Start(0);
    AdvanceTo(7500);
    const VcdReader vcd = Waveform();
    // The pulse begun at 1000 would have ended at 1250, but the stop cuts it at 1100. After the
    // start at 5000 the next period would begin at 6000; Init at 5300 prevents it. The start at
    // 7000 gives a 250 us pulse with no new Duty call, so the timing was kept.
    EXPECT_EQ(vcd.Rises(Out(0)), (Times{0, 1000, 5000, 7000}));
    EXPECT_EQ(vcd.Falls(Out(0)), (Times{250, 1100, 5250, 7250}));
}

TEST_F(PwmOutputTest, TheTriggerStartsModeOneOnItsRiseAndModeTwoOnItsFall) {
    for (const int32_t channel : {2, 5, 7}) {
        Duty(channel, 1000, 50);
    }
    // Mode 1 arms a channel for the rise of the trigger, mode 2 for its fall, and 0 takes it out
    // of both.
    ASSERT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 2, 1), 0);
    ASSERT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 5, 2), 0);
    ASSERT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 7, 1), 0);
    ASSERT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 7, 0), 0); // disarmed
    AdvanceTo(500);
    ASSERT_EQ(ulvex_sim_pwm_set_trigger(SLOT, 1), 0);
    AdvanceTo(800);
    ASSERT_EQ(ulvex_sim_pwm_set_trigger(SLOT, 0), 0);
    // Ends before a second period could begin, at 1500 on channel 2 and 1800 on channel 5, so each
    // shows exactly one rise.
    AdvanceTo(1000);
    const VcdReader vcd = Waveform();
    EXPECT_EQ(vcd.Rises(Out(2)), (Times{500}));
    EXPECT_EQ(vcd.Rises(Out(5)), (Times{800}));
    EXPECT_TRUE(vcd.Rises(Out(7)).empty());
    EXPECT_EQ(vcd.Rises("slot2_pwm.trigger"), (Times{500}));
    EXPECT_EQ(vcd.Falls("slot2_pwm.trigger"), (Times{800}));
}

TEST_F(PwmOutputTest, NewTimingTakesEffectAtTheNextPeriod) {
    Duty(0, 1000, 50);
    Start(0);
    AdvanceTo(1200);
    Duty(0, 500, 25); // 500 us high, 1500 us low from the period at 2000
    // The change at 1200 comes during a pulse, which still ends at 1500 by the old timing. The new
    // 2000 us period starts at 2000, so its next rise would be at 4000, just after this end.
    AdvanceTo(3900);
    const VcdReader vcd = Waveform();
    EXPECT_EQ(vcd.Rises(Out(0)), (Times{0, 1000, 2000}));
    EXPECT_EQ(vcd.Falls(Out(0)), (Times{500, 1500, 2500}));
}

TEST_F(PwmOutputTest, StartsNeedTheEnableBit) {
    Duty(4, 1000, 50);
    // A start with the enable bit clear does nothing.
    _kov_outp(Address(SLOT, 7), 0x10);
    // Written straight to the registers, as the driver's own start sets the enable bit. Register 7
    // selects channel 4 by its bit, 0x10.
    _kov_outp(Address(SLOT, 14), 0x00);
    _kov_outp(Address(SLOT, 15), 0);
    AdvanceTo(100);
    EXPECT_EQ(ulvex_sim_pwm_output(SLOT, 4), 0);
    Start(4);
    // The output is high at once, without the clock moving.
    EXPECT_EQ(ulvex_sim_pwm_output(SLOT, 4), 1);
    EXPECT_EQ(ulvex_sim_pwm_output(SLOT, 8), -1);
    EXPECT_EQ(ulvex_sim_pwm_output(0, 0), -1);
    EXPECT_EQ(ulvex_sim_pwm_set_trigger(0, 1), -1);
}

TEST_F(PwmOutputTest, TheInputLinesAreSignals) {
    ASSERT_EQ(ulvex_sim_pwm_set_inputs(SLOT, 0x09), 0);
    AdvanceTo(40);
    ASSERT_EQ(ulvex_sim_pwm_set_inputs(SLOT, 0x08), 0);
    const VcdReader vcd = Waveform();
    EXPECT_EQ(vcd.Rises("slot2_pwm.di0"), (Times{0}));
    EXPECT_EQ(vcd.Falls("slot2_pwm.di0"), (Times{40}));
    EXPECT_EQ(vcd.Rises("slot2_pwm.di3"), (Times{0}));
    // Lines that never changed must still be declared in the file.
    for (const char *name : {"di7", "out7", "trigger"}) {
        EXPECT_TRUE(vcd.Has(std::string("slot2_pwm.") + name)) << name;
    }
}

// What a count pair written as 0 lasts is the module's setting: 0 us (the
// default) or 65,536 counts. The driver writes 0 for a count of 0 and for a
// prescaled 65,536 alike.
TEST_F(PwmOutputTest, ACountPairOfZeroLastsAsTheModuleReadsIt) {
    struct Case {
        const char *name;
        int32_t reading;
        uint32_t highUs;
        uint32_t lowUs;
        // The run ends here, so rises and falls list every edge up to this time and are compared
        // whole. With 65,536 us high and 1000 us low a period is 66,536 us, and the second pulse
        // falls at 66,536 + 65,536 = 132,072, before 133,000.
        uint64_t until;
        Times rises;
        Times falls;
    };
    constexpr int32_t EMPTY = ULVEX_SIM_ZERO_PAIR_EMPTY;
    constexpr int32_t FULL = ULVEX_SIM_ZERO_PAIR_FULL;
    const Case cases[] = {
        {.name = "65,536 high, read as 0 us",
         .reading = EMPTY,
         .highUs = 65536,
         .lowUs = 1000,
         .until = 133000,
         .rises = {},
         .falls = {}},
        {.name = "65,536 high, read as 65,536 counts",
         .reading = FULL,
         .highUs = 65536,
         .lowUs = 1000,
         .until = 133000,
         .rises = {0, 66536},
         .falls = {65536, 132072}},
        // Prescaler 7: 8,388,608 us is a prescaled 65,536, written as 0.
        {.name = "the longest high time, read as 0 us",
         .reading = EMPTY,
         .highUs = 8388608,
         .lowUs = 128,
         .until = 8388700,
         .rises = {},
         .falls = {}},
        {.name = "the longest high time, read as 65,536 counts",
         .reading = FULL,
         .highUs = 8388608,
         .lowUs = 128,
         .until = 8388700,
         .rises = {0},
         .falls = {8388608}},
        {.name = "0 % duty, read as 65,536 counts",
         .reading = FULL,
         .highUs = 0,
         .lowUs = 1000,
         .until = 133000,
         .rises = {0, 66536},
         .falls = {65536, 132072}},
        {.name = "0 % duty, read as 0 us",
         .reading = EMPTY,
         .highUs = 0,
         .lowUs = 1000,
         .until = 133000,
         .rises = {},
         .falls = {}},
    };
    for (const Case &c : cases) {
        // The cases share one channel and one file, and each expects to begin at time 0. The reset
        // comes first because some cases end earlier than the one before, and AdvanceTo cannot go
        // back. The module and its zero pair setting are then put in place anew.
        ulvex_sim_reset();
        ASSERT_EQ(ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM), 0);
        ASSERT_EQ(ulvex_sim_pwm_set_zero_pair(SLOT, c.reading), 0);
        ASSERT_EQ(ulvex_sim_vcd_open(Path().c_str()), 0);
        ASSERT_EQ(kov_Varnel_SetPWMDutyCount(SLOT, 0, c.highUs, c.lowUs), 0) << c.name;
        Start(0);
        AdvanceTo(c.until);
        const VcdReader vcd = Waveform();
        EXPECT_EQ(vcd.Rises(Out(0)), c.rises) << c.name;
        EXPECT_EQ(vcd.Falls(Out(0)), c.falls) << c.name;
    }
    // Only the two readings are accepted; 2 is neither.
    EXPECT_EQ(ulvex_sim_pwm_set_zero_pair(SLOT, 2), -1);
    EXPECT_EQ(ulvex_sim_pwm_set_zero_pair(4, FULL), -1) << "no PWM module";
}

} // namespace
} // namespace kov::test
