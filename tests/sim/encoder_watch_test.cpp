// The encoder module counting a move's edges as a run while nothing watches
// them, against the same script with every edge made one by one (the record
// watching all along), and with watchers coming and going: random moves,
// modes, XOR bits, lines, stuck lines, counter settings and reads, and the
// same answers to every read.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kov_Ostrin.h"
#include "sdk_imports.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

constexpr int32_t SLOT = 3;
constexpr int32_t AXES = ULVEX_SIM_ENCODER_AXIS_COUNT;
constexpr int OPERATIONS = 120;
constexpr size_t RECORD_ROOM = 4096; // wraps: it watches all the same
const std::string WAVEFORM = std::string(TEST_FILE_DIR) + "encoder_watch.vcd";

// What watches the edges while a script runs.
enum class Watch { Record, Nothing, ComingAndGoing };

// Everything a program reads of the axes, through the driver and the
// model: the latched count, the lines, the index line, the counter.
void ReadAll(std::vector<uint32_t> &seen) {
    for (int32_t axis = 0; axis < AXES; ++axis) {
        uint32_t count = 0;
        int32_t first = -1;
        int32_t second = -1;
        int32_t index = -1;
        int32_t indexAlone = -1;
        uint32_t model = 0;
        EXPECT_EQ(kov_Ostrin_Read32BitEncoder(SLOT, axis, &count), KOV_OSTRIN_OK);
        EXPECT_EQ(kov_Ostrin_GetLineStatus(SLOT, axis, &first, &second, &index), KOV_OSTRIN_OK);
        EXPECT_EQ(kov_Ostrin_GetIndex(SLOT, axis, &indexAlone), KOV_OSTRIN_OK);
        EXPECT_EQ(ulvex_sim_encoder_get_counter(SLOT, axis, &model), 0);
        seen.insert(seen.end(),
                    {count, static_cast<uint32_t>(first), static_cast<uint32_t>(second),
                     static_cast<uint32_t>(index), static_cast<uint32_t>(indexAlone), model});
    }
}

// The same random script for every watch: what each read answered, and the
// time at the end.
std::vector<uint32_t> RunScript(uint32_t seed, Watch watch) {
    ulvex_sim_reset();
    ulvex_sim_trace_enable(0);
    EXPECT_EQ(ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER), 0);
    bool recording = watch == Watch::Record;
    if (recording) {
        EXPECT_EQ(ulvex_sim_record_start(RECORD_ROOM), 0);
    }
    std::mt19937 random(seed);
    const auto pick = [&random](uint32_t below) {
        return std::uniform_int_distribution<uint32_t>(0, below - 1)(random);
    };
    std::vector<uint32_t> seen;
    for (int operation = 0; operation < OPERATIONS; ++operation) {
        const auto axis = static_cast<int32_t>(pick(AXES));
        switch (pick(9)) {
        case 0: // mode and XOR bit at once (Stop included); resets the counter
            _kov_outp(Address(SLOT, 1 + 5 * static_cast<uint32_t>(axis)), pick(8));
            break;
        case 1: {
            const auto steps = static_cast<int32_t>(pick(2) == 0 ? pick(6001) : pick(21)) -
                               static_cast<int32_t>(pick(2) == 0 ? 3000 : 10);
            const uint32_t rate =
                pick(3) == 0 ? ULVEX_SIM_ENCODER_MAX_RATE : 1 + pick(ULVEX_SIM_ENCODER_MAX_RATE);
            EXPECT_EQ(ulvex_sim_encoder_move(SLOT, axis, steps, rate), 0);
            break;
        }
        case 2:
            ulvex_sim_advance(pick(3) == 0 ? pick(40) : pick(20000));
            break;
        case 3:
            EXPECT_EQ(ulvex_sim_encoder_set_lines(SLOT, axis, static_cast<uint8_t>(pick(8))), 0);
            break;
        case 4: // near the wrap, either side
            EXPECT_EQ(ulvex_sim_encoder_set_counter(SLOT, axis, pick(16) - 8), 0);
            break;
        case 5: {
            const auto mask = static_cast<uint8_t>(pick(3) == 0 ? pick(8) : 0);
            const auto levels = static_cast<uint8_t>(pick(8) & mask);
            EXPECT_EQ(ulvex_sim_encoder_stick_lines(SLOT, axis, mask, levels), 0);
            break;
        }
        case 6:
            EXPECT_EQ(kov_Ostrin_ResetEncoder(SLOT, axis), KOV_OSTRIN_OK);
            break;
        case 7: {
            // Drawn whatever the watch, so that every watch runs one script.
            const uint32_t which = pick(2);
            const bool closeAgain = pick(2) == 0;
            if (watch != Watch::ComingAndGoing) {
                break;
            }
            if (which == 0) {
                if (recording) {
                    ulvex_sim_record_stop();
                } else {
                    EXPECT_EQ(ulvex_sim_record_start(RECORD_ROOM), 0);
                }
                recording = !recording;
            } else if (ulvex_sim_vcd_open(WAVEFORM.c_str()) != 0) {
                ADD_FAILURE() << "cannot open the waveform " << WAVEFORM;
            } else if (closeAgain) {
                ulvex_sim_vcd_close();
            }
            break;
        }
        default:
            break;
        }
        ReadAll(seen);
    }
    seen.push_back(static_cast<uint32_t>(ulvex_sim_now()));
    ulvex_sim_reset();
    std::remove(WAVEFORM.c_str());
    return seen;
}

// Names the first read that differs: the operation after which it was
// made, and which value of which axis.
::testing::AssertionResult SameReads(const std::vector<uint32_t> &got,
                                     const std::vector<uint32_t> &expected) {
    constexpr size_t PER_AXIS = 6;
    for (size_t n = 0; n < got.size() && n < expected.size(); ++n) {
        if (got[n] != expected[n]) {
            return ::testing::AssertionFailure()
                   << "after operation " << n / (PER_AXIS * AXES) << ", axis "
                   << n / PER_AXIS % AXES << ", value " << n % PER_AXIS << ": " << got[n]
                   << " where edges one by one read " << expected[n];
        }
    }
    if (got.size() != expected.size()) {
        return ::testing::AssertionFailure() << got.size() << " reads, not " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(EncoderWatchTest, EdgesCountedAsARunReadAsEdgesMadeOneByOne) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        const std::vector<uint32_t> oneByOne = RunScript(seed, Watch::Record);
        ASSERT_TRUE(SameReads(RunScript(seed, Watch::Nothing), oneByOne)) << "seed " << seed;
        ASSERT_TRUE(SameReads(RunScript(seed, Watch::ComingAndGoing), oneByOne)) << "seed " << seed;
    }
}

} // namespace
} // namespace kov::test
