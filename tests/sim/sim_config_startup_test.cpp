// The layout the backplane has at its first use, before any reset. CTest
// runs each suite in a process of its own with ULVEX_SIM_CONFIG set for it
// (see CMakeLists.txt); run by hand with another setting, a suite skips.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_imports.h"
#include "sim_trace.h"
#include "vcd_reader.h"

namespace kov::test {
namespace {

constexpr int32_t E = ULVEX_SIM_EMPTY;
constexpr int32_t P = ULVEX_SIM_PWM;
constexpr int32_t N = ULVEX_SIM_ENCODER;

std::vector<int32_t> Layout() {
    std::vector<int32_t> modules;
    for (int32_t slot = 0; slot < ULVEX_SIM_SLOT_COUNT; ++slot) {
        modules.push_back(ulvex_sim_module_at(slot));
    }
    return modules;
}

// Whether ULVEX_SIM_CONFIG holds value (null: is unset).
bool ConfigIs(const char *value) {
    const char *actual = std::getenv(ULVEX_SIM_CONFIG_VARIABLE);
    return value == nullptr ? actual == nullptr : actual != nullptr && std::string(actual) == value;
}

TEST(StartupDefault, APwmModuleInSlot2AndAnEncoderModuleInSlot4) {
    if (!ConfigIs(nullptr)) {
        GTEST_SKIP() << "needs " ULVEX_SIM_CONFIG_VARIABLE " unset";
    }
    EXPECT_EQ(_kov_inp(Address(2, 0)), 0x64); // the first access already finds them
    EXPECT_EQ(Layout(), (std::vector<int32_t>{E, E, P, E, N, E, E, E}));
    EXPECT_EQ(_kov_inp(Address(4, 0)), 0x32);
    EXPECT_EQ(_kov_slot_limit(), 7);
    ulvex_sim_reset();
    EXPECT_EQ(Layout(), (std::vector<int32_t>{E, E, E, E, E, E, E, E}));
}

TEST(StartupFromFile, TheFileNamedSetsTheBackplaneUp) {
    if (!ConfigIs(STARTUP_CONFIG_FILE)) {
        GTEST_SKIP() << "needs " ULVEX_SIM_CONFIG_VARIABLE "=" STARTUP_CONFIG_FILE;
    }
    EXPECT_EQ(Layout(), (std::vector<int32_t>{N, E, E, E, E, E, E, E}));
    EXPECT_EQ(_kov_inp(Address(0, 16)), 0x42);
    EXPECT_EQ(_kov_slot_limit(), 3);
    ulvex_sim_encoder_move(0, 0, 5, 1000);
    ulvex_sim_advance(5000);
    ulvex_sim_vcd_close();
    const VcdFile vcd = ReadVcd(STARTUP_VCD_FILE);
    ASSERT_EQ(vcd.error, "");
    EXPECT_EQ(vcd.signals.at("backplane.slot0_encoder.axis0_first").changes.size(), 4u);
}

TEST(StartupFault, AFaultyConfigurationIsPendingAndStopsTheFirstPortAccess) {
    if (!ConfigIs(STARTUP_FAULTY_SETTING)) {
        GTEST_SKIP() << "needs " ULVEX_SIM_CONFIG_VARIABLE "=" STARTUP_FAULTY_SETTING;
    }
    const std::string fault = "settings:1: slot0: \"pwn\" is none of pwm, encoder (or enc), empty";
    char text[256] = {};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ulvex_sim_config_error(text, sizeof text), fault.size());
    EXPECT_EQ(text, fault);
    // Control calls answer, on an empty backplane; no other layout is taken.
    EXPECT_EQ(Layout(), (std::vector<int32_t>{E, E, E, E, E, E, E, E}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "said only when it stops";

    const char *said = "^ulvex_sim: settings:1: slot0: \"pwn\" is none of pwm, encoder \\(or "
                       "enc\\), empty\r?\nulvex_sim: " ULVEX_SIM_CONFIG_VARIABLE
                       " not applied: stopped at the first port access \\(exit status 78\\)";
    EXPECT_EXIT(_kov_inp(Address(2, 0)), ::testing::ExitedWithCode(ULVEX_SIM_CONFIG_EXIT_STATUS),
                said);
    EXPECT_EXIT(_kov_outp(Address(2, 7), 1),
                ::testing::ExitedWithCode(ULVEX_SIM_CONFIG_EXIT_STATUS), said);
    EXPECT_EXIT(_kov_slot_limit(), ::testing::ExitedWithCode(ULVEX_SIM_CONFIG_EXIT_STATUS), said);

    // A refused configuration leaves it pending; one that applies replaces it.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ulvex_sim_load_config("slot_limit=99999999999"), -1);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ulvex_sim_config_error(nullptr, 0), fault.size());
    EXPECT_EQ(ulvex_sim_load_config("slot1=enc"), 0);
    EXPECT_EQ(ulvex_sim_config_error(nullptr, 0), 0u);
    EXPECT_EQ(_kov_inp(Address(1, 0)), 0x32);
}

TEST(StartupFaultReset, AResetReplacesThePendingConfiguration) {
    if (!ConfigIs(STARTUP_FAULTY_SETTING)) {
        GTEST_SKIP() << "needs " ULVEX_SIM_CONFIG_VARIABLE "=" STARTUP_FAULTY_SETTING;
    }
    ulvex_sim_reset();
    EXPECT_EQ(ulvex_sim_config_error(nullptr, 0), 0u);
    EXPECT_EQ(_kov_inp(Address(2, 0)), 0xFF) << "the reset's empty backplane";
}

} // namespace
} // namespace kov::test
