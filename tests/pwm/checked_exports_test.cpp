// The module check in front of every export that drives channels: a failed
// check answers its status, makes no access beyond the identification read
// and leaves the out-parameters alone.
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "pwm_export_test.h"

namespace kov::test::pwm {
namespace {

// Fills the out-parameters before a call, so that even a stored 0 would be noticed.
constexpr int32_t UNTOUCHED = 0x5EED;

// Brings exports with different arguments to one slot and channel signature, so a single loop can
// test them. A row without takesChannel ignores the channel and skips the channel cases.
struct CheckedExport {
    const char *name;
    std::function<int16_t(int32_t slot, int32_t channel)> call;
    bool takesChannel;
    // SetPWMDutyCount tests the channel range before any access.
    bool readsBeforeChannelTest;
};

// Checks all eight flags itself and passes the status on, which lets the getter share the table
// with exports that have no out-parameter.
int16_t WithUntouchedFlags(int32_t slot) {
    std::array<int32_t, 8> flags;
    flags.fill(UNTOUCHED);
    const int16_t result = kov_Varnel_GetSyncChannel(slot, flags.data());
    for (const int32_t flag : flags) {
        EXPECT_EQ(flag, UNTOUCHED);
    }
    return result;
}

int16_t WithUntouchedMode(int32_t slot, int32_t channel) {
    int32_t mode = UNTOUCHED;
    const int16_t result = kov_Varnel_GetHardwareTrigChannel(slot, channel, &mode);
    EXPECT_EQ(mode, UNTOUCHED);
    return result;
}

// The fixed arguments are valid ones, such as 1000 Hz at 50 %, so an error can only come from the
// slot, module or channel.
const CheckedExport EXPORTS[] = {
    {"SetPWMDutyCount",
     [](int32_t s, int32_t c) { return kov_Varnel_SetPWMDutyCount(s, c, 500, 500); }, true, false},
    {"SetPWMDuty", [](int32_t s, int32_t c) { return kov_Varnel_SetPWMDuty(s, c, 1000, 50); }, true,
     true},
    {"SetPWMDutyDeci",
     [](int32_t s, int32_t c) { return kov_Varnel_SetPWMDutyDeci(s, c, 10, 500); }, true, true},
    {"SetPWMDutyFloat",
     [](int32_t s, int32_t c) { return kov_Varnel_SetPWMDutyFloat(s, c, 2.5f, 12.5f); }, true,
     true},
    {"SetBurstCount", [](int32_t s, int32_t c) { return kov_Varnel_SetBurstCount(s, c, 5); }, true,
     true},
    {"SetPWMCountMode", [](int32_t s, int32_t c) { return kov_Varnel_SetPWMCountMode(s, c, 1); },
     true, true},
    {"PWMStart", [](int32_t s, int32_t c) { return kov_Varnel_PWMStart(s, c); }, true, true},
    {"PWMStop", [](int32_t s, int32_t c) { return kov_Varnel_PWMStop(s, c); }, true, true},
    {"SetSyncChannel", [](int32_t s, int32_t c) { return kov_Varnel_SetSyncChannel(s, c, 1); },
     true, true},
    {"GetSyncChannel", [](int32_t s, int32_t) { return WithUntouchedFlags(s); }, false, true},
    {"SyncStart", [](int32_t s, int32_t) { return kov_Varnel_SyncStart(s); }, false, true},
    {"SyncStop", [](int32_t s, int32_t) { return kov_Varnel_SyncStop(s); }, false, true},
    {"SetHardwareTrigChannel",
     [](int32_t s, int32_t c) { return kov_Varnel_SetHardwareTrigChannel(s, c, 1); }, true, true},
    {"GetHardwareTrigChannel", &WithUntouchedMode, true, true},
};

using CheckedExportTest = PwmExportTest;

TEST_F(CheckedExportTest, FailedCheckTouchesNothingElse) {
    for (const CheckedExport &e : EXPORTS) {
        SCOPED_TRACE(e.name);
        // These lie just outside the valid slots 0 to 7. The slot number is tested first, so not
        // even the identification read takes place.
        for (const int32_t slot : {-1, 8}) {
            EXPECT_EQ(e.call(slot, 0), KOV_VARNEL_ERR_SLOT);
            EXPECT_TRUE(TraceIs({}));
        }
        // An empty slot reads 0xFF and the encoder module 0x32. Neither identifies a PWM module,
        // and the call ends after that one read.
        EXPECT_EQ(e.call(EMPTY_SLOT, 0), KOV_VARNEL_ERR_MODULE_ID);
        EXPECT_TRUE(TraceIs({R(EMPTY_SLOT, 0, 0xFF)}));
        EXPECT_EQ(e.call(ENCODER_SLOT, 0), KOV_VARNEL_ERR_MODULE_ID);
        EXPECT_TRUE(TraceIs({R(ENCODER_SLOT, 0, 0x32)}));
        if (!e.takesChannel) {
            continue;
        }
        for (const int32_t channel : {-1, 8}) {
            EXPECT_EQ(e.call(SLOT, channel), KOV_VARNEL_ERR_CHANNEL);
            // With a valid module the check's read has already happened when the channel is
            // refused, except in SetPWMDutyCount, which leaves the trace empty.
            EXPECT_TRUE(TraceIs(e.readsBeforeChannelTest ? Accesses{Check(SLOT)} : Accesses{}));
        }
        // Slot before module before channel.
        EXPECT_EQ(e.call(9, 12), KOV_VARNEL_ERR_SLOT);
        // Both the slot's module and the channel are wrong here, so the status reveals which test
        // runs first.
        EXPECT_EQ(e.call(EMPTY_SLOT, 12),
                  e.readsBeforeChannelTest ? KOV_VARNEL_ERR_MODULE_ID : KOV_VARNEL_ERR_CHANNEL);
        // The two calls above are not compared with a trace, so their accesses must be dropped
        // before the next export.
        ClearTrace();
    }
    // Looks at the module's state after all the refused calls. The masks are joined with OR, which
    // is zero only if no channel was put in the sync group or armed for a trigger.
    const ulvex_sim_pwm_masks masks = SimMasks(SLOT);
    EXPECT_EQ(masks.sync_mask | masks.trigger1_mask | masks.trigger2_mask, 0);
    EXPECT_EQ(masks.sync_starts + masks.sync_stops, 0u);
}

} // namespace
} // namespace kov::test::pwm
