// The helper library's own parts: the position tracker across wraps, the
// status texts of both libraries, the mode names.
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "kov_helpers.h"
#include "kov_helpers.hpp"

namespace {

// The first count is read as two's complement: 0xFFFFFFFE is -2. The second start sets the
// position anew and does not add the step from the first count.
TEST(PositionTracker, StartsAtTheCountTakenAsSigned) {
    kov_position_tracker tracker{};
    kov_tracker_start(&tracker, 0xFFFFFFFEU);
    EXPECT_EQ(tracker.position, -2);
    kov_tracker_start(&tracker, 0x7FFFFFFFU);
    EXPECT_EQ(tracker.position, INT32_MAX);
}

TEST(PositionTracker, CarriesWrapsInBothDirections) {
    // Starts at -16. The step to 0x10 is taken modulo 2^32 and is +32, giving 16; the way back is
    // -32.
    kov::helpers::PositionTracker tracker(0xFFFFFFF0U);
    EXPECT_EQ(tracker.Update(0x00000010U), 0x10);  // up through 0
    EXPECT_EQ(tracker.Update(0xFFFFFFF0U), -0x10); // down through 0
    EXPECT_EQ(tracker.Update(0xFFFFFFF0U), -0x10); // no move
    // Past the signed 32-bit ends: 0x7FFFFFF0 to 0x80000010 is +0x20.
    kov::helpers::PositionTracker high(0x7FFFFFF0U);
    // Equal to 2147483648, one more than INT32_MAX plus 15 would need no wrap: the position has to
    // be held in 64 bits, or it would turn negative here.
    EXPECT_EQ(high.Update(0x80000010U), int64_t{0x80000010});
    EXPECT_EQ(high.Update(0x7FFFFFF0U), int64_t{0x7FFFFFF0});
}

TEST(PositionTracker, AddsUpBeyondThirtyTwoBitsWithReadsWithinTheRule) {
    // Steps of 2^31 - 1, the largest the reading rule allows, forward then back.
    constexpr uint32_t STEP = 0x7FFFFFFFU;
    // Ten steps come to 21474836470, about five times the 32-bit range, so the total can be right
    // only if wraps are carried.
    constexpr int STEPS = 10;
    kov_position_tracker tracker{};
    kov_tracker_start(&tracker, 0);
    uint32_t count = 0;
    for (int i = 0; i < STEPS; ++i) {
        // Unsigned arithmetic wraps by definition, just as a 32-bit counter does.
        count += STEP;
        kov_tracker_update(&tracker, count);
    }
    EXPECT_EQ(tracker.position, int64_t{STEP} * STEPS);
    // Twice as many steps back: the first ten return to 0 and the next ten reach the mirror image
    // of the top.
    for (int i = 0; i < 2 * STEPS; ++i) {
        count -= STEP;
        kov_tracker_update(&tracker, count);
    }
    EXPECT_EQ(tracker.position, -int64_t{STEP} * STEPS);
}

TEST(PositionTracker, AMoveOfTwoToTheThirtyOneReadsAsBackwards) {
    // The reading rule's limit: exactly 2^31 counts between reads is ambiguous.
    kov::helpers::PositionTracker tracker(0);
    // The difference 0x80000000 read as signed is -2^31, so a forward move of that size comes out
    // negative. Reads must be close enough together that the count moves by less than 2^31.
    EXPECT_EQ(tracker.Update(0x80000000U), INT32_MIN);
}

struct StatusCase {
    int32_t library;
    int32_t status;
    std::string_view name;
};

TEST(StatusTexts, NameEveryStatusOfEachLibrary) {
    // The same number can differ between the libraries: -4 is a channel selection error in one and
    // a value error in the other. Numbers past either end of a list are UNKNOWN, and so is 0 for a
    // library number that is neither of the two.
    const StatusCase cases[] = {
        {KOV_LIBRARY_VARNEL, 0, "OK"},
        {KOV_LIBRARY_VARNEL, -1, "ERR_MODULE_ID"},
        {KOV_LIBRARY_VARNEL, -2, "ERR_SLOT"},
        {KOV_LIBRARY_VARNEL, -3, "ERR_CHANNEL"},
        {KOV_LIBRARY_VARNEL, -4, "ERR_CHANNEL_SELECT"},
        {KOV_LIBRARY_VARNEL, -5, "ERR_HIGH_COUNT"},
        {KOV_LIBRARY_VARNEL, -6, "ERR_LOW_COUNT"},
        {KOV_LIBRARY_VARNEL, -7, "UNKNOWN"},
        {KOV_LIBRARY_VARNEL, 1, "UNKNOWN"},
        {KOV_LIBRARY_OSTRIN, 0, "OK"},
        {KOV_LIBRARY_OSTRIN, -1, "ERR_MODULE_ID"},
        {KOV_LIBRARY_OSTRIN, -2, "ERR_SLOT"},
        {KOV_LIBRARY_OSTRIN, -3, "ERR_CHANNEL"},
        {KOV_LIBRARY_OSTRIN, -4, "ERR_VALUE"},
        {KOV_LIBRARY_OSTRIN, -5, "UNKNOWN"},
        {2, 0, "UNKNOWN"},
    };
    for (const StatusCase &c : cases) {
        const kov_status_text text = kov_status_text_of(c.library, c.status);
        EXPECT_EQ(text.name, c.name) << "library " << c.library << " status " << c.status;
        // An unknown status needs a meaning as well. It must not be null, because a string_view
        // cannot be made from a null pointer.
        EXPECT_NE(std::string_view{text.meaning}, "") << c.name;
    }
    // Status -3 has the same name in both libraries, so only the meaning shows that the right
    // table was used.
    EXPECT_EQ(std::string_view{kov_status_text_of(KOV_LIBRARY_VARNEL, -3).meaning},
              "channel number out of range");
    EXPECT_EQ(std::string_view{kov_status_text_of(KOV_LIBRARY_OSTRIN, -3).meaning},
              "axis number out of range");
}

struct ExportCase {
    const char *exportName;
    int32_t status;
    std::string_view name;
};

TEST(StatusTexts, SayWhereAMinusOneIsAnAnswerOfTheExportsOwn) {
    // The export's name selects the library as well as the exception: -4 gives a different name
    // for a Varnel and an Ostrin export. A name of neither kind, or a null one, gives UNKNOWN.
    const ExportCase cases[] = {
        {"kov_Varnel_PWMStart", -1, "START_FAILED"},
        {"kov_Varnel_SetHardwareTrigChannel", -1, "BAD_TRIGGER_MODE"},
        {"kov_Varnel_GetHardwareTrigChannel", -1, "BOTH_TRIGGER_BITS"},
        // Their other statuses, and -1 elsewhere, are the library's.
        {"kov_Varnel_PWMStart", -4, "ERR_CHANNEL_SELECT"},
        {"kov_Varnel_SetPWMDuty", -1, "ERR_MODULE_ID"},
        {"kov_Ostrin_SetMode", -4, "ERR_VALUE"},
        {"kov_Ostrin_Init", -1, "ERR_MODULE_ID"},
        {"kov_Other_Thing", -1, "UNKNOWN"},
        {nullptr, -1, "UNKNOWN"},
    };
    for (const ExportCase &c : cases) {
        // The null name is replaced for the message, since a null character pointer must not be
        // streamed.
        EXPECT_EQ(kov_export_status_text(c.exportName, c.status).name, c.name)
            << (c.exportName == nullptr ? "(null)" : c.exportName) << " " << c.status;
    }
    EXPECT_EQ(kov::helpers::ExportStatusOf("kov_Varnel_PWMStart", 0).name, "OK");
}

TEST(EncoderModeNames, AreTheDriversDisplayNames) {
    EXPECT_EQ(kov::helpers::EncoderModeName(0), "Stop");
    EXPECT_EQ(kov::helpers::EncoderModeName(1), "CW/CCW");
    EXPECT_EQ(kov::helpers::EncoderModeName(2), "Pulse/Dir");
    EXPECT_EQ(kov::helpers::EncoderModeName(3), "A/B Phase");
    // Outside 0 to 3 the C function returns null, so its callers have to check before using the
    // result as text.
    EXPECT_EQ(kov_encoder_mode_name(4), nullptr);
    EXPECT_EQ(kov_encoder_mode_name(-1), nullptr);
}

} // namespace
