// The record of signal changes: exact edges in order, the start values,
// cursors by sequence and by time, and the bounded ring with its count of
// dropped entries.
#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "sim_trace.h"
#include "ulvex_sim.h"

extern "C" {
#include "kov_demo.h"
}

namespace kov::test {
namespace {

constexpr int32_t PWM_SLOT = 2;
constexpr int32_t ENCODER_SLOT = 4;
constexpr uint32_t INITIAL = ULVEX_SIM_CHANGE_INITIAL;

struct Change {
    uint64_t sequence;
    uint64_t time;
    int32_t slot;
    int32_t signal;
    int32_t index;
    uint32_t value;
    uint32_t flags;
    bool operator==(const Change &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Change &c) {
    return out << "{#" << c.sequence << " t=" << c.time << " slot " << c.slot << " signal "
               << c.signal << "[" << c.index << "]=" << c.value << " flags " << c.flags << "}";
}

// Every kept entry from sequence from on.
std::vector<Change> Read(uint64_t from = 0) {
    std::vector<ulvex_sim_change> raw(64);
    std::vector<Change> changes;
    for (;;) {
        const size_t got = ulvex_sim_record_read(from, raw.data(), raw.size());
        for (size_t i = 0; i < got; ++i) {
            const ulvex_sim_change &r = raw[i];
            EXPECT_EQ(r.reserved, 0u);
            changes.push_back({r.sequence, r.time, r.slot, r.signal, r.index, r.value, r.flags});
        }
        if (got < raw.size()) {
            return changes;
        }
        from = raw.back().sequence + 1;
    }
}

std::vector<Change> Changes(const std::vector<Change> &all) {
    std::vector<Change> changes;
    for (const Change &c : all) {
        if ((c.flags & INITIAL) == 0) {
            changes.push_back(c);
        }
    }
    return changes;
}

ulvex_sim_record_info Info() {
    ulvex_sim_record_info info{};
    EXPECT_EQ(ulvex_sim_record_get_info(&info), 0);
    return info;
}

class RecordTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_EQ(ulvex_sim_place_module(PWM_SLOT, ULVEX_SIM_PWM), 0);
        ASSERT_EQ(kov_Varnel_SetPWMCountMode(PWM_SLOT, 0, 0), 0);
    }
};

TEST_F(RecordTest, StartGivesEveryModuleSignalsValueThenEachEdgeInOrder) {
    ASSERT_EQ(ulvex_sim_pwm_set_inputs(PWM_SLOT, 0x80), 0);
    ulvex_sim_advance(10);
    ASSERT_EQ(ulvex_sim_record_start(0), 0);

    std::vector<Change> expected;
    for (int32_t channel = 0; channel < 8; ++channel) {
        expected.push_back({0, 10, PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_OUTPUT, channel, 0, INITIAL});
    }
    for (int32_t line = 0; line < 8; ++line) {
        expected.push_back(
            {0, 10, PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_INPUT, line, line == 7 ? 1u : 0u, INITIAL});
    }
    expected.push_back({0, 10, PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_TRIGGER, 0, 0, INITIAL});
    for (size_t n = 0; n < expected.size(); ++n) {
        expected[n].sequence = n;
    }
    EXPECT_EQ(Read(), expected);

    // 2 us high, 3 us low from 10. The trigger goes high and low again
    // within one microsecond: at the end of 16 it is low as before, so it
    // has no entry, and the output's fall at 17 waits for that instant to
    // end (here: the stop).
    ASSERT_EQ(kov_Varnel_SetPWMDutyCount(PWM_SLOT, 0, 2, 3), 0);
    ASSERT_EQ(kov_Varnel_PWMStart(PWM_SLOT, 0), 0);
    ulvex_sim_advance(6);
    ASSERT_EQ(ulvex_sim_pwm_set_trigger(PWM_SLOT, 1), 0);
    ASSERT_EQ(ulvex_sim_pwm_set_trigger(PWM_SLOT, 0), 0);
    ASSERT_EQ(ulvex_sim_pwm_set_inputs(PWM_SLOT, 0x03), 0);
    ASSERT_EQ(ulvex_sim_pwm_set_inputs(PWM_SLOT, 0x01), 0); // input 1 back off: no entry
    ulvex_sim_advance(1);
    const int32_t out = ULVEX_SIM_SIGNAL_PWM_OUTPUT;
    const std::vector<Change> before17 = {
        {17, 10, PWM_SLOT, out, 0, 1, 0},
        {18, 12, PWM_SLOT, out, 0, 0, 0},
        {19, 15, PWM_SLOT, out, 0, 1, 0},
        {20, 16, PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_INPUT, 0, 1, 0},
        {21, 16, PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_INPUT, 7, 0, 0},
    };
    EXPECT_EQ(Changes(Read()), before17);
    ulvex_sim_record_info info = Info();
    EXPECT_EQ(info.start_time, 10u);
    EXPECT_EQ(info.first, 0u);
    EXPECT_EQ(info.next, 22u);
    EXPECT_EQ(info.dropped, 0u);
    EXPECT_EQ(info.capacity, ULVEX_SIM_RECORD_DEFAULT_CAPACITY);
    EXPECT_EQ(info.recording, 1);

    ulvex_sim_record_stop();
    std::vector<Change> all = before17;
    all.push_back({22, 17, PWM_SLOT, out, 0, 0, 0});
    EXPECT_EQ(Changes(Read()), all);
    EXPECT_EQ(Info().next, 23u);
}

// The example program, recorded from its start: every signal changes at
// most once an instant, so its stops on period boundaries (channel 0 at
// 6 ms, the sync group at 8 ms) leave no pulse of 0 us.
TEST(ExampleRecordTest, HoldsOneChangeASignalAnInstant) {
    ulvex_sim_reset();
    place_pwm_module();
    place_encoder_module();
    ASSERT_EQ(ulvex_sim_record_start(0), 0);
    ::testing::internal::CaptureStdout();
    const int failed = run_pwm_demo() | run_encoder_demo();
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_EQ(failed, 0);
    ulvex_sim_record_stop();
    ASSERT_EQ(Info().dropped, 0u);

    std::set<std::tuple<uint64_t, int32_t, int32_t, int32_t>> seen;
    std::vector<Change> out0;
    for (const Change &c : Changes(Read())) {
        EXPECT_TRUE(seen.emplace(c.time, c.slot, c.signal, c.index).second)
            << "a second change at one instant: " << c;
        if (c.slot == PWM_SLOT && c.signal == ULVEX_SIM_SIGNAL_PWM_OUTPUT && c.index == 0) {
            out0.push_back(c);
        }
    }
    std::vector<uint64_t> rises;
    for (const Change &c : out0) {
        if (c.value == 1) {
            rises.push_back(c.time);
        }
    }
    EXPECT_EQ(rises, (std::vector<uint64_t>{0, 1000, 2000, 3000, 4000, 5000}));
    ASSERT_FALSE(out0.empty());
    EXPECT_EQ(out0.back().time, 5250u);
    EXPECT_EQ(out0.back().value, 0u);
    ulvex_sim_reset();
}

TEST_F(RecordTest, EncoderLinesAndCountsAndAModulePlacedWhileRecording) {
    ASSERT_EQ(ulvex_sim_record_start(0), 0);
    const uint64_t afterPwm = Info().next;
    ASSERT_EQ(ulvex_sim_place_module(ENCODER_SLOT, ULVEX_SIM_ENCODER), 0);
    ASSERT_EQ(kov_Ostrin_SetMode(ENCODER_SLOT, 1, KOV_OSTRIN_MODE_AB_PHASE), 0);
    // Two A/B steps forward at 500,000 steps per second: A rises at 2 us, B at 4.
    ASSERT_EQ(ulvex_sim_encoder_move(ENCODER_SLOT, 1, 2, 500000), 0);
    ulvex_sim_advance(10);

    const std::vector<Change> all = Read(afterPwm);
    ASSERT_EQ(all.size(), 12u + 4u);
    for (size_t n = 0; n < 12; ++n) {
        EXPECT_EQ(all[n].slot, ENCODER_SLOT);
        EXPECT_EQ(all[n].flags, INITIAL) << n;
        EXPECT_EQ(all[n].value, 0u) << n;
    }
    const uint64_t s = afterPwm + 12;
    EXPECT_EQ(Changes(all), (std::vector<Change>{
                                {s, 2, ENCODER_SLOT, ULVEX_SIM_SIGNAL_ENCODER_FIRST, 1, 1, 0},
                                {s + 1, 2, ENCODER_SLOT, ULVEX_SIM_SIGNAL_ENCODER_COUNT, 1, 1, 0},
                                {s + 2, 4, ENCODER_SLOT, ULVEX_SIM_SIGNAL_ENCODER_SECOND, 1, 1, 0},
                                {s + 3, 4, ENCODER_SLOT, ULVEX_SIM_SIGNAL_ENCODER_COUNT, 1, 2, 0},
                            }));
}

TEST_F(RecordTest, TheRingKeepsTheNewestAndCountsWhatItDropped) {
    ASSERT_EQ(ulvex_sim_record_start(20), 0); // 17 start values, then 3 edges fit
    ASSERT_EQ(kov_Varnel_SetPWMDutyCount(PWM_SLOT, 0, 1, 1), 0);
    ASSERT_EQ(kov_Varnel_PWMStart(PWM_SLOT, 0), 0);
    // Edges at 0, 1, ..., 9: 10 entries, 17 to 26; the one at 10 waits for
    // its instant to end.
    ulvex_sim_advance(10);

    const ulvex_sim_record_info info = Info();
    EXPECT_EQ(info.capacity, 20u);
    EXPECT_EQ(info.next, 27u);
    EXPECT_EQ(info.first, 7u);
    EXPECT_EQ(info.dropped, 7u);
    const std::vector<Change> kept = Read(0); // from before the oldest: starts there
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front().sequence, 7u);
    EXPECT_EQ(kept.back(), (Change{26, 9, PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 0, 0, 0}));

    struct SeekCase {
        uint64_t time;
        uint64_t sequence;
    };
    for (const SeekCase c : {SeekCase{.time = 0, .sequence = 7},  // before the oldest kept
                             SeekCase{.time = 4, .sequence = 21}, // the edge at 4
                             SeekCase{.time = 9, .sequence = 26},
                             SeekCase{.time = 10, .sequence = 27}}) { // none: next
        EXPECT_EQ(ulvex_sim_record_seek(c.time), c.sequence) << c.time;
    }
    ulvex_sim_change one{};
    EXPECT_EQ(ulvex_sim_record_read(27, &one, 1), 0u);
    EXPECT_EQ(ulvex_sim_record_read(100, &one, 1), 0u);
    EXPECT_EQ(ulvex_sim_record_read(26, &one, 0), 0u);
    EXPECT_EQ(ulvex_sim_record_read(26, nullptr, 0), 0u);
    EXPECT_EQ(ulvex_sim_record_read(26, &one, 1), 1u);
    EXPECT_EQ(one.sequence, 26u);
}

TEST_F(RecordTest, StopKeepsTheRecordAndResetOrARefusedStartLeaveTheirMarks) {
    ASSERT_EQ(ulvex_sim_record_start(100), 0);
    ulvex_sim_record_stop();
    ASSERT_EQ(ulvex_sim_pwm_set_trigger(PWM_SLOT, 1), 0); // not recorded
    EXPECT_EQ(Read().size(), 17u);
    EXPECT_EQ(Info().recording, 0);

    // A capacity above the limit is refused and leaves the record as it is.
    EXPECT_EQ(ulvex_sim_record_start(size_t{ULVEX_SIM_RECORD_MAX_CAPACITY} + 1), -1);
    EXPECT_EQ(Info().capacity, 100u);
    EXPECT_EQ(Read().size(), 17u);
    EXPECT_EQ(ulvex_sim_record_get_info(nullptr), -1);

    // Starting again drops the old record and numbers from 0.
    ASSERT_EQ(ulvex_sim_record_start(ULVEX_SIM_RECORD_MAX_CAPACITY), 0);
    const std::vector<Change> fresh = Read();
    ASSERT_EQ(fresh.size(), 17u);
    EXPECT_EQ(fresh.front().sequence, 0u);
    EXPECT_EQ(fresh.back(), (Change{16, 0, PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_TRIGGER, 0, 1, INITIAL}));

    ulvex_sim_reset();
    const ulvex_sim_record_info info = Info();
    EXPECT_EQ(info.recording, 0);
    EXPECT_EQ(info.next, 0u);
    EXPECT_EQ(info.capacity, 0u);
    EXPECT_TRUE(Read().empty());
}

} // namespace
} // namespace kov::test

namespace kov::test {
namespace {

// Readers name an entry's signal as the waveform file does, through the
// simulator: no reader keeps the naming rule.
TEST_F(RecordTest, SignalsAreNamedAsTheWaveformFileNamesThem) {
    ASSERT_EQ(ulvex_sim_place_module(ENCODER_SLOT, ULVEX_SIM_ENCODER), 0);
    const struct {
        int32_t slot;
        int32_t signal;
        int32_t index;
        const char *name; // nullptr: refused
    } cases[] = {
        {PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 3, "slot2_pwm.out3"},
        {PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_INPUT, 7, "slot2_pwm.di7"},
        {PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_TRIGGER, 0, "slot2_pwm.trigger"},
        {ENCODER_SLOT, ULVEX_SIM_SIGNAL_ENCODER_FIRST, 0, "slot4_encoder.axis0_first"},
        {ENCODER_SLOT, ULVEX_SIM_SIGNAL_ENCODER_COUNT, 2, "slot4_encoder.axis2_count"},
        {PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 8, nullptr},     // no ninth channel
        {ENCODER_SLOT, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 0, nullptr}, // not the module's
        {3, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 0, nullptr},            // an empty slot
    };
    for (const auto &c : cases) {
        char name[32] = "untouched";
        const int length = ulvex_sim_signal_name(c.slot, c.signal, c.index, name, sizeof name);
        if (c.name == nullptr) {
            EXPECT_EQ(length, -1) << c.slot << " " << c.signal << " " << c.index;
            EXPECT_STREQ(name, "untouched");
        } else {
            EXPECT_EQ(length, static_cast<int>(std::strlen(c.name)));
            EXPECT_STREQ(name, c.name);
        }
    }
    // The name and its NUL must fit: 14 characters need 15 bytes.
    char name[15] = "untouched";
    EXPECT_EQ(ulvex_sim_signal_name(PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 0, name, 14), -1);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(ulvex_sim_signal_name(PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 0, name, 15), 14);
    EXPECT_EQ(ulvex_sim_signal_name(PWM_SLOT, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 0, nullptr, 0), -1);
}

} // namespace
} // namespace kov::test
