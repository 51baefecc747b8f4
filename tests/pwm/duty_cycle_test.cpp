// Period and duty cycle through the exports: exact traces, band edges,
// refusals and commit failures.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "pwm_export_test.h"

namespace kov::test::pwm {
namespace {

using DutyCycleTest = PwmExportTest;

constexpr int32_t CH = 3;

// Binds an export to its arguments so that one table can mix all four ways of setting the times.
struct Request {
    const char *what;
    std::function<int16_t()> call;
    bool converter; // makes its own module check first
};

// This export takes the times directly and has no check of its own, so its trace begins with the
// check inside the first commit.
Request Count(const char *what, uint32_t high, uint32_t low) {
    return {what, [=] { return kov_Varnel_SetPWMDutyCount(SLOT, CH, high, low); }, false};
}
Request Duty(const char *what, uint32_t frequency, uint32_t duty) {
    return {what, [=] { return kov_Varnel_SetPWMDuty(SLOT, CH, frequency, duty); }, true};
}
Request Deci(const char *what, uint32_t frequency, uint32_t duty) {
    return {what, [=] { return kov_Varnel_SetPWMDutyDeci(SLOT, CH, frequency, duty); }, true};
}
Request Float(const char *what, float frequency, float duty) {
    return {what, [=] { return kov_Varnel_SetPWMDutyFloat(SLOT, CH, frequency, duty); }, true};
}

// A converting export reads the ID once before it works out the times, and each commit reads it
// again. A successful conversion therefore shows three ID reads, a plain count two.
Accesses LeadingCheck(const Request &r) {
    return r.converter ? Accesses{Check(SLOT)} : Accesses{};
}

TEST_F(DutyCycleTest, ConfigurationThenCountsReachTheChannel) {
    struct Case {
        Request request;
        uint8_t prescaler;
        uint32_t highCount, lowCount;
    };
    // The prescaler is the smallest shift that brings the longer time down to 65536 or less, and
    // both times are shifted by it with the remainder dropped. 1 Hz at 25 % is 250000 and 750000
    // microseconds; 750000 / 8 is still 93750, so prescaler 4 divides by 16 and gives 15625 and
    // 46875. 65536 still fits prescaler 0, while 65537 needs 1 and becomes 32768. Of the float
    // rows, 0.7f lies just below 0.7 and gets the counts of 0.6 Hz, 833333 / 16 = 52083; 33.3f
    // gives 332 and 667, which add up to 999.
    const Case cases[] = {
        {Duty("1000 Hz 50 %", 1000, 50), 0, 500, 500},
        {Duty("1 Hz 25 %", 1, 25), 4, 15625, 46875}, // 0x09 0x3D 0x1B 0xB7
        {Duty("1000 Hz 0 %", 1000, 0), 0, 0, 1000},
        {Duty("1000 Hz 100 %", 1000, 100), 0, 1000, 0},
        {Duty("above 1 MHz", 1000001, 50), 0, 0, 0},
        {Deci("1.0 Hz 50.0 %", 10, 500), 3, 62500, 62500},
        {Deci("0.2 Hz 50.0 %", 2, 500), 6, 39062, 39062},
        {Deci("0.1 Hz 50.0 %", 1, 500), 7, 39062, 39062},
        {Float("0.5 Hz 50 %", 0.5f, 50.0f), 4, 62500, 62500},
        {Float("0.7 Hz 50 %", 0.7f, 50.0f), 4, 52083, 52083},
        {Float("1000 Hz 33.3 %", 1000.0f, 33.3f), 0, 332, 667},
        {Float("2.5 Hz 12.5 %", 2.5f, 12.5f), 3, 6250, 43750},
        {Float("0.1 Hz 50 %", 0.1f, 50.0f), 7, 39062, 39062},
        {Float("-1 Hz", -1.0f, 50.0f), 0, 0, 0},
        {Count("65536/65536", 65536, 65536), 0, 65536, 65536},
        {Count("65537/1", 65537, 1), 1, 32768, 0},
        {Count("131072/131073", 131072, 131073), 2, 32768, 32768},
        {Count("8388608/0", 8388608, 0), 7, 65536, 0},
        {Count("1000/8388608", 1000, 8388608), 7, 7, 65536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.what);
        EXPECT_EQ(c.request.call(), 0);
        // The configuration goes out before the counts. Its byte has the count mode bit clear
        // because the fixture left the channel in continuous mode.
        EXPECT_TRUE(
            TraceIs(Join({LeadingCheck(c.request), ConfigCommit(SLOT, CH, ENABLED | c.prescaler),
                          CountsCommit(SLOT, CH, c.highCount, c.lowCount)})));
        const ulvex_sim_pwm_channel latched = SimChannel(SLOT, CH);
        EXPECT_EQ(latched.prescaler, c.prescaler);
        // The channel keeps 16 bits of a count, so the 65536 rows latch as 0 although the writes
        // carry 0x100 to the high register.
        EXPECT_EQ(latched.high_count, c.highCount & 0xFFFF);
        EXPECT_EQ(latched.low_count, c.lowCount & 0xFFFF);
        EXPECT_EQ(latched.enable, 1);
    }
}

TEST_F(DutyCycleTest, RefusedTimingsWriteNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Request request;
        int16_t status;
    };
    // The longest time accepted is 8388608, which is 65536 at the largest divisor, 128. When both
    // times are too long, the high one is reported. At 0.1 Hz the period is 10000000 microseconds:
    // an even split passes, but 10 % leaves 9000000 for the low time and 90 % puts the same
    // 9000000 into the high time, so the status names the side that is too long.
    const Case cases[] = {
        {Count("high 8388609", 8388609, 0), KOV_VARNEL_ERR_HIGH_COUNT},
        {Count("low 8388609", 1, 8388609), KOV_VARNEL_ERR_LOW_COUNT},
        {Count("both too long", 8388609, 8388609), KOV_VARNEL_ERR_HIGH_COUNT},
        {Duty("0 Hz", 0, 50), KOV_VARNEL_ERR_HIGH_COUNT},
        {Duty("101 %", 1000, 101), KOV_VARNEL_ERR_LOW_COUNT},
        {Duty("150 % at 2 MHz", 2000000, 150), KOV_VARNEL_ERR_LOW_COUNT},
        {Deci("0 Hz", 0, 500), KOV_VARNEL_ERR_HIGH_COUNT},
        {Deci("100.1 %", 10, 1001), KOV_VARNEL_ERR_LOW_COUNT},
        {Deci("0.1 Hz 10 %", 1, 100), KOV_VARNEL_ERR_LOW_COUNT},
        {Deci("0.1 Hz 90 %", 1, 900), KOV_VARNEL_ERR_HIGH_COUNT},
        {Float("0.05 Hz", 0.05f, 50.0f), KOV_VARNEL_ERR_HIGH_COUNT},
        {Float("NaN Hz", nan, 50.0f), KOV_VARNEL_ERR_HIGH_COUNT},
        {Float("inf Hz", inf, 50.0f), KOV_VARNEL_ERR_HIGH_COUNT},
        {Float("-3e8 Hz", -3e8f, 50.0f), KOV_VARNEL_ERR_HIGH_COUNT},
        {Float("NaN %", 50.0f, nan), KOV_VARNEL_ERR_HIGH_COUNT},
        {Float("-1 %", 50.0f, -1.0f), KOV_VARNEL_ERR_HIGH_COUNT},
        {Float("101 %", 1000.0f, 101.0f), KOV_VARNEL_ERR_LOW_COUNT},
        {Float("0 Hz 150 %", 0.0f, 150.0f), KOV_VARNEL_ERR_HIGH_COUNT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.what);
        EXPECT_EQ(c.request.call(), c.status);
        // A refusal comes before the first commit, so a converting export leaves only its own ID
        // read, and the plain count leaves an empty trace.
        EXPECT_TRUE(TraceIs(LeadingCheck(c.request)));
    }
    // The fixture placed the module afresh, so these are still zero unless one of the refused
    // calls wrote something. The OR is zero only if all three are.
    const ulvex_sim_pwm_channel latched = SimChannel(SLOT, CH);
    EXPECT_EQ(latched.config | latched.high_count | latched.low_count, 0);
}

TEST_F(DutyCycleTest, AnUnconfirmedSelectionStopsTheCall) {
    struct Case {
        Request request;
        bool secondFails;
        Accesses after; // after the leading check
    };
    // Both failures return the same status, so the trace is what tells them apart. If the first
    // selection fails, the counts are not attempted; if the second fails, the new prescaler is
    // already in the module while the counts are not. 750000 needs prescaler 4, and the 350000 low
    // time of 2.5 Hz at 12.5 % needs 3.
    const Case cases[] = {
        {Count("count, configuration", 250000, 750000), false, FailedCommit(SLOT, CH)},
        {Count("count, counts", 250000, 750000), true,
         Join({ConfigCommit(SLOT, CH, ENABLED | 4), FailedCommit(SLOT, CH)})},
        {Duty("duty, configuration", 1, 25), false, FailedCommit(SLOT, CH)},
        {Float("float, counts", 2.5f, 12.5f), true,
         Join({ConfigCommit(SLOT, CH, ENABLED | 3), FailedCommit(SLOT, CH)})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.what);
        if (c.secondFails) {
            FailSecondSelect(SLOT, CH);
        } else {
            ulvex_sim_pwm_fail_select(SLOT, 1);
        }
        EXPECT_EQ(c.request.call(), KOV_VARNEL_ERR_CHANNEL_SELECT);
        EXPECT_TRUE(TraceIs(Join({LeadingCheck(c.request), c.after})));
    }
    EXPECT_EQ(SimChannel(SLOT, CH).high_count, 0); // no count ever reached the module
}

// Prescaler, enable and count mode are one byte: every operation that writes
// it sends all three as the record holds them.
TEST_F(DutyCycleTest, ConfigurationWritesCarryEveryField) {
    struct Step {
        const char *what;
        std::function<int16_t()> call;
        std::vector<uint32_t> configs; // values written to register 14
    };
    // The steps build on each other, so their order matters. Prescaler 4 with enable gives 0x0C,
    // burst mode adds 0x10, 1000 Hz clears the prescaler to leave 0x18, and 0.1 Hz sets it to 7
    // for 0x1F. Stop sends two bytes, with the enable bit cleared and then set. Joining the group
    // and arming send the byte unchanged, and the burst count does not send it at all.
    const Step steps[] = {
        {"times in band 4",
         [] { return kov_Varnel_SetPWMDutyCount(SLOT, CH, 250000, 750000); },
         {0x0C}},
        {"burst mode", [] { return kov_Varnel_SetPWMCountMode(SLOT, CH, 1); }, {0x1C}},
        {"1000 Hz", [] { return kov_Varnel_SetPWMDuty(SLOT, CH, 1000, 50); }, {0x18}},
        {"stop", [] { return kov_Varnel_PWMStop(SLOT, CH); }, {0x10, 0x18}},
        {"0.1 Hz", [] { return kov_Varnel_SetPWMDutyDeci(SLOT, CH, 1, 500); }, {0x1F}},
        {"join the group", [] { return kov_Varnel_SetSyncChannel(SLOT, CH, 1); }, {0x1F}},
        {"arm mode 1", [] { return kov_Varnel_SetHardwareTrigChannel(SLOT, CH, 1); }, {0x1F}},
        {"burst count", [] { return kov_Varnel_SetBurstCount(SLOT, CH, 9); }, {}},
        {"continuous", [] { return kov_Varnel_SetPWMCountMode(SLOT, CH, 0); }, {0x0F}},
        {"2.5 Hz", [] { return kov_Varnel_SetPWMDutyFloat(SLOT, CH, 2.5f, 12.5f); }, {0x0B}},
        {"start", [] { return kov_Varnel_PWMStart(SLOT, CH); }, {0x0B}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.call(), 0);
        std::vector<uint32_t> configs;
        for (const Access &access : Trace()) {
            // The expected write borrows the value of the access itself, so this matches a write
            // to register 14 with any value and passes over reads and other registers.
            if (access == W(SLOT, 14, access.value)) {
                configs.push_back(access.value);
            }
        }
        // Cleared here so that the next step collects only its own writes.
        ClearTrace();
        EXPECT_EQ(configs, s.configs);
    }
    EXPECT_EQ(SimChannel(SLOT, CH).config, 0x0B);
}

} // namespace
} // namespace kov::test::pwm
