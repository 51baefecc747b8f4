// The encoder module's lines and counters in the waveform file, read back
// with a VCD reader.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kov_Ostrin.h"
#include "sim_trace.h"
#include "vcd_reader.h"

namespace kov::test {
namespace {

// Both tests open a waveform file, drive the module through the simulator's calls, close the file
// and parse it back with ReadVcd. The parsed signals are then looked up by their full name under
// SCOPE, and a signal's history is compared as a list of time and value pairs. The fixture places
// the encoder module before each test and deletes the file afterwards. The file is closed before
// it is read, and a parse error ends the test before any signal is looked at.
constexpr int32_t SLOT = 4;
constexpr int32_t AXIS = 1;
const std::string SCOPE = "backplane.slot4_encoder.";

using Changes = std::vector<std::pair<uint64_t, uint64_t>>;

class EncoderVcdTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
    }
    void TearDown() override {
        SimTest::TearDown();
        std::remove(path_.c_str());
    }
    // In this build's folder: two runs never write one output file.
    const std::string path_ = std::string(TEST_FILE_DIR) + "encoder_signals.vcd";
};

TEST_F(EncoderVcdTest, EveryAxisShowsItsThreeLinesAndItsCount) {
    ASSERT_EQ(ulvex_sim_vcd_open(path_.c_str()), 0);
    // Closed with no time passed and nothing moved: the signals must be declared even when they
    // never change.
    ulvex_sim_vcd_close();
    const VcdFile vcd = ReadVcd(path_);
    ASSERT_EQ(vcd.error, "");
    EXPECT_EQ(vcd.timescale, "1us");
    for (const char *axis : {"axis0_", "axis1_", "axis2_"}) {
        for (const char *line : {"first", "second", "index"}) {
            const auto signal = vcd.signals.find(SCOPE + axis + line);
            ASSERT_NE(signal, vcd.signals.end()) << axis << line;
            EXPECT_EQ(signal->second.width, 1u) << axis << line;
        }
        const auto count = vcd.signals.find(SCOPE + axis + "count");
        ASSERT_NE(count, vcd.signals.end()) << axis;
        EXPECT_EQ(count->second.width, 32u) << axis;
    }
}

TEST_F(EncoderVcdTest, QuadratureMotionAndAWrapAppearAtTheirTimes) {
    ASSERT_EQ(kov_Ostrin_SetMode(SLOT, AXIS, KOV_OSTRIN_MODE_AB_PHASE), KOV_OSTRIN_OK);
    ASSERT_EQ(ulvex_sim_vcd_open(path_.c_str()), 0);
    ulvex_sim_encoder_move(SLOT, AXIS, 6, 1000);
    // At 1000 steps a second the six edges fall at 1000 to 6000, so 6500 lies between edges and
    // the index change gets a time of its own.
    ulvex_sim_advance(6500);
    ulvex_sim_encoder_set_index(SLOT, AXIS, 1);
    ulvex_sim_advance(500);
    // Set at 7000, so the count jumps from 6 to 0xFFFFFFFF there. The next move starts at the same
    // time, and its one edge at 8000 wraps the count to 0.
    ulvex_sim_encoder_set_counter(SLOT, AXIS, 0xFFFFFFFFu);
    ulvex_sim_encoder_move(SLOT, AXIS, 1, 1000);
    // Ends exactly on the edge's time, which must still be made and written before the file
    // closes.
    ulvex_sim_advance(1000);
    ulvex_sim_vcd_close();

    const VcdFile vcd = ReadVcd(path_);
    ASSERT_EQ(vcd.error, "");
    const std::string axis = SCOPE + "axis1_";
    // A, B = 00, 10, 11, 01, 00, 10, 11, then 01 for the step at 8000.
    EXPECT_EQ(vcd.signals.at(axis + "first").changes,
              (Changes{{0, 0}, {1000, 1}, {3000, 0}, {5000, 1}, {8000, 0}}));
    EXPECT_EQ(vcd.signals.at(axis + "second").changes,
              (Changes{{0, 0}, {2000, 1}, {4000, 0}, {6000, 1}}));
    EXPECT_EQ(vcd.signals.at(axis + "index").changes, (Changes{{0, 0}, {6500, 1}}));
    EXPECT_EQ(vcd.signals.at(axis + "count").changes, (Changes{{0, 0},
                                                               {1000, 1},
                                                               {2000, 2},
                                                               {3000, 3},
                                                               {4000, 4},
                                                               {5000, 5},
                                                               {6000, 6},
                                                               {7000, 0xFFFFFFFFu},
                                                               {8000, 0}}));
    // The other axes stay still.
    EXPECT_EQ(vcd.signals.at(SCOPE + "axis0_count").changes, (Changes{{0, 0}}));
}

} // namespace
} // namespace kov::test
