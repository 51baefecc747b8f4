/*
 * Tests the exports that work on the module or the library as a whole: the module check,
 * initialisation, firmware version, library version and date, and the digital inputs. A simulated
 * PWM module sits in one slot, and after a call its register trace is compared access by access,
 * so an extra read fails a test as surely as a wrong result. Exports that need the module read its
 * ID from register 0 first and go on only if it matches. Register contents are either forced
 * directly or produced by the simulated input lines.
 */
#include <array>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "kov_Varnel.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

constexpr int32_t SLOT = 2;
constexpr uint32_t ID = 0x64;
// Lies outside what the input export can store, which is 0 to 255 for the value and 0 or 1 for an
// element, so any write to an output shows.
constexpr int32_t UNTOUCHED = 0x5EED;

class PwmBasicsTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
    }
};

// Each export that checks the module, called on one slot.
struct CheckedExport {
    const char *name;
    std::function<int16_t(int32_t slot)> call;
};

// The exports are wrapped to one signature so that a single test covers the failed check for all
// of them. The last wrapper also verifies that a failed call leaves both outputs alone.
const std::array<CheckedExport, 3> CHECKED_EXPORTS = {{
    {"Init", [](int32_t slot) { return kov_Varnel_Init(slot); }},
    {"GetFirmwareVersion", [](int32_t slot) { return kov_Varnel_GetFirmwareVersion(slot); }},
    {"GetDI",
     [](int32_t slot) {
         int32_t value = UNTOUCHED;
         std::array<int32_t, 8> inputs;
         inputs.fill(UNTOUCHED);
         const int16_t result = kov_Varnel_GetDI(slot, &value, inputs.data());
         EXPECT_EQ(value, UNTOUCHED);
         for (const int32_t input : inputs) {
             EXPECT_EQ(input, UNTOUCHED);
         }
         return result;
     }},
}};

TEST_F(PwmBasicsTest, FailedCheckReturnsItsStatusAndTouchesNothingElse) {
    ulvex_sim_place_module(5, ULVEX_SIM_ENCODER);
    for (const CheckedExport &e : CHECKED_EXPORTS) {
        SCOPED_TRACE(e.name);
        for (const int32_t slot : {-1, 8}) {
            const int16_t result = e.call(slot);
            EXPECT_EQ(result, KOV_VARNEL_ERR_SLOT);
            // The status is -2, which a caller that reads the 16 bits as unsigned sees as 0xFFFE.
            EXPECT_EQ(static_cast<uint16_t>(result), 0xFFFE);
            EXPECT_TRUE(TraceIs({}));
        }
        EXPECT_EQ(e.call(4), KOV_VARNEL_ERR_MODULE_ID); // empty
        EXPECT_TRUE(TraceIs({R(4, 0, 0xFF)}));
        EXPECT_EQ(e.call(5), KOV_VARNEL_ERR_MODULE_ID); // encoder module
        EXPECT_TRUE(TraceIs({R(5, 0, 0x32)}));
    }
}

TEST_F(PwmBasicsTest, InitWritesZeroToRegisterZero) {
    EXPECT_EQ(kov_Varnel_Init(SLOT), 0);
    EXPECT_TRUE(TraceIs({R(SLOT, 0, ID), W(SLOT, 0, 0)}));
}

TEST_F(PwmBasicsTest, FirmwareVersionIsTheLowByteOfRegisterSix) {
    // 0x1FF shows that bits above the low byte are dropped, and 0xFF that the byte is not
    // sign-extended: the result is 255, not -1.
    for (const uint32_t reads : {0x00u, 0x17u, 0xFFu, 0x1FFu}) {
        ulvex_sim_set_register(SLOT, 6, reads);
        EXPECT_EQ(kov_Varnel_GetFirmwareVersion(SLOT), static_cast<int16_t>(reads & 0xFF));
        EXPECT_TRUE(TraceIs({R(SLOT, 0, ID), R(SLOT, 6, reads)}));
    }
}

TEST_F(PwmBasicsTest, LibraryIdentityNeedsNoModule) {
    // With the slot emptied, any export that checked the module would fail here.
    ulvex_sim_place_module(SLOT, ULVEX_SIM_EMPTY);
    EXPECT_EQ(kov_Varnel_GetLibVersion(), 0x1005);

    std::array<char, 16> date;
    // The filler shows how far the export writes: eleven characters and the terminator, with the
    // last four bytes left alone. memcmp is used because a string comparison would stop at the
    // terminator.
    date.fill('#');
    EXPECT_EQ(kov_Varnel_GetLibDate(date.data()), 0);
    EXPECT_EQ(std::memcmp(date.data(), "Jul 30 2009\0####", date.size()), 0);
    EXPECT_EQ(kov_Varnel_GetLibDate(nullptr), 0);
    EXPECT_TRUE(TraceIs({}));
}

TEST_F(PwmBasicsTest, DigitalInputsAreTheInvertedRegisterOne) {
    struct Case {
        uint32_t reads;
        int32_t value;
        std::array<int32_t, 8> inputs;
    };
    // An input is on where its register bit is 0. 0x1A5 has the low byte 0xA5, which inverts to
    // 0x5A and sets elements 1, 3, 4 and 6; bit 8 of the read must not reach the value.
    for (const Case &c :
         {Case{0xFF, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, Case{0x00, 255, {1, 1, 1, 1, 1, 1, 1, 1}},
          Case{0xFE, 1, {1, 0, 0, 0, 0, 0, 0, 0}}, Case{0x7F, 128, {0, 0, 0, 0, 0, 0, 0, 1}},
          Case{0x1A5, 0x5A, {0, 1, 0, 1, 1, 0, 1, 0}}}) {
        ulvex_sim_set_register(SLOT, 1, c.reads);
        int32_t value = UNTOUCHED;
        std::array<int32_t, 8> inputs{};
        EXPECT_EQ(kov_Varnel_GetDI(SLOT, &value, inputs.data()), 0);
        EXPECT_EQ(value, c.value) << std::hex << c.reads;
        EXPECT_EQ(inputs, c.inputs) << std::hex << c.reads;
        EXPECT_TRUE(TraceIs({R(SLOT, 0, ID), R(SLOT, 1, c.reads)}));
    }
}

TEST_F(PwmBasicsTest, DigitalInputsFollowTheSimulatedLines) {
    // The simulator takes the lines in their true sense and the export inverts the register, so
    // 0x81 has to come back as 0x81.
    ulvex_sim_pwm_set_inputs(SLOT, 0x81);
    ulvex_sim_trace_clear();
    EXPECT_EQ(ulvex_sim_pwm_get_inputs(SLOT), 0x81);
    EXPECT_TRUE(TraceIs({})); // the lines as set, not a register read
    int32_t value = 0;
    EXPECT_EQ(kov_Varnel_GetDI(SLOT, &value, nullptr), 0);
    EXPECT_EQ(value, 0x81);
}

// Either output may be left out without affecting the other, and with both left out the call still
// succeeds.
TEST_F(PwmBasicsTest, NullDigitalInputPointersAreSkipped) {
    ulvex_sim_set_register(SLOT, 1, 0xFE);
    int32_t value = UNTOUCHED;
    std::array<int32_t, 8> inputs{};
    EXPECT_EQ(kov_Varnel_GetDI(SLOT, nullptr, inputs.data()), 0);
    EXPECT_EQ(inputs[0], 1);
    EXPECT_EQ(kov_Varnel_GetDI(SLOT, &value, nullptr), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(kov_Varnel_GetDI(SLOT, nullptr, nullptr), 0);
    // Each call makes the same accesses whatever it is given.
    EXPECT_TRUE(TraceIs({R(SLOT, 0, ID), R(SLOT, 1, 0xFE), R(SLOT, 0, ID), R(SLOT, 1, 0xFE),
                         R(SLOT, 0, ID), R(SLOT, 1, 0xFE)}));
}

} // namespace
} // namespace kov::test
