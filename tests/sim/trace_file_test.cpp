// Trace files read back through the control API: decoded, with the modules
// named by the trace itself, and replayed on the backplane.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim_trace.h"

namespace kov::test {
namespace {

// In this build's own folder, so that several builds' tests can run at once.
std::string TestPath(const char *name) {
    return std::string(TEST_FILE_DIR) + name;
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A proxy's record: the text padded with spaces to 95 bytes and a newline.
std::string Record(const std::string &text) {
    return text + std::string(95 - text.size(), ' ') + '\n';
}

void ULVEX_SIM_CALL Collect(void *context, const char *line, size_t size) {
    static_cast<std::vector<std::string> *>(context)->emplace_back(line, size);
}

std::vector<std::string> Decode(const std::string &path, int32_t json,
                                std::string *error = nullptr) {
    std::vector<std::string> lines;
    char text[256] = {};
    const int64_t count =
        ulvex_sim_trace_file_decode(path.c_str(), json, &Collect, &lines, text, sizeof text);
    if (error != nullptr) {
        *error = text;
    }
    EXPECT_EQ(count < 0 ? 0u : static_cast<std::size_t>(count), lines.size());
    return lines;
}

class TraceFileTest : public SimTest {
  protected:
    void TearDown() override {
        SimTest::TearDown();
        std::remove(path_.c_str());
    }
    const std::string path_ = TestPath("trace_file_test.txt");
};

// A ring that came round, a record a kill cut short, one of the lap before
// in a place whose newer record the kill cut short, the empty end: the
// newest lap comes out in sequence order, the slot named by its first
// identification read even for the records before it.
TEST_F(TraceFileTest, DecodesAProxyTraceInSequenceOrder) {
    std::string cut = Record("9 W 0x3007 0x01 9 12 0x00000000");
    cut[0] = '\0';
    cut.replace(20, 40, std::string(40, '\0'));
    WriteFile(path_, Record("# kov trace 2, records of 96 bytes") + Record("# sdk: C:\\x.dll") +
                         Record("# ring: 5 records, the oldest overwritten") +
                         Record("7 W 0x3007 0x101 7 12 0x00000003") + cut +
                         Record("1 R 0x3001 0xFF 3 12 0x000000FF") +
                         Record("5 R 0x3005 0x01 5 12 0x00000001") +
                         Record("6 R 0x3000 0x64 6 13 0x00000064") +
                         Record("6 L 7 8 13 0x00000007") + std::string(96 * 3, '\0'));
    EXPECT_EQ(Decode(path_, 0),
              (std::vector<std::string>{
                  "5 5 12  slot 2 PWM R r5 select read-back: channel 0 (0x01)",
                  "6 6 13  slot 2 PWM R r0 id: 0x64",
                  "7 7 12  slot 2 PWM W r7 select: channel 0 (0x01 (passed 0x101)) "
                  "(answered 0x3)",
                  "6 8 13  slot limit query: 7",
              }));
    const std::vector<std::string> json = Decode(path_, 1);
    ASSERT_EQ(json.size(), 4u);
    EXPECT_EQ(json[0],
              "{\"time_us\": 5, \"op\": \"R\", \"seq\": 5, \"thread\": 12, \"address\": 12293, "
              "\"value\": 1, \"slot\": 2, \"module\": \"pwm\", \"register\": 5, \"answer\": 1, "
              "\"text\": \"slot 2 PWM R r5 select read-back: channel 0 (0x01)\"}");
    EXPECT_EQ(json[3], "{\"time_us\": 6, \"op\": \"L\", \"seq\": 8, \"thread\": 13, \"result\": 7, "
                       "\"answer\": 7, \"text\": \"slot limit query: 7\"}");

    ulvex_sim_replay_report report{};
    ASSERT_EQ(ulvex_sim_trace_replay(path_.c_str(), nullptr, &report, nullptr, 0), 0);
    EXPECT_EQ(report.cut_short, 2u);
    EXPECT_EQ(report.records, 4u);
}

struct NoTrace {
    const char *name;
    std::string bytes;
    const char *error;
};

TEST_F(TraceFileTest, RefusesWhatIsNoTraceAndChangesNothing) {
    const NoTrace cases[] = {
        {"a line of words", "0 R 0x3000 0x64\nslot 2 PWM\n", "line 2: not a trace line"},
        {"a proxy trace cut mid-record", Record("# kov trace 2, records of 96 bytes") + "0 R",
         "not whole records"},
        {"a record with zeros inside",
         Record("# kov trace 2, records of 96 bytes") +
             Record("0 R 0x3000").replace(30, 1, 1, '\0'),
         "record 1: not a whole record"},
        {"a proxy record without its fields",
         Record("# kov trace 2, records of 96 bytes") + Record("0 R 0x3000 0x64"),
         "record 1: cannot be read"},
    };
    ulvex_sim_place_module(5, ULVEX_SIM_ENCODER);
    for (const NoTrace &c : cases) {
        WriteFile(path_, c.bytes);
        std::string error;
        EXPECT_TRUE(Decode(path_, 0, &error).empty()) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        ulvex_sim_replay_report report{};
        char text[256] = {};
        EXPECT_EQ(ulvex_sim_trace_replay(path_.c_str(), nullptr, &report, text, sizeof text), -1)
            << c.name;
        EXPECT_NE(std::string(text).find(c.error), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_EQ(ulvex_sim_module_at(5), ULVEX_SIM_ENCODER) << "the layout is as it was";
    EXPECT_EQ(ulvex_sim_trace_size(), 0u) << "no access was made";
}

// The modules named, the firmware and slot limit of the trace, the writes
// made at their times; the reads of settings compared, those of the world
// outside not.
TEST_F(TraceFileTest, ReplayMakesTheWritesAtTheirTimesAndComparesWhatTheModelDetermines) {
    WriteFile(path_, "# time_us R|W address value, or time_us L slot_limit; # the access in words\n"
                     "0 R 0x3000 0x64  # slot 2 PWM R r0 id: 0x64\n"
                     "0 R 0x3006 0x12\n"
                     "3 L 5\n"
                     "10 W 0x3002 0x05\n"
                     "20 R 0x3002 0x05\n"
                     "30 R 0x3001 0x33\n"
                     "35 R 0x4000 0x32\n"
                     "36 W 0x4001 0x06\n"
                     "37 R 0x4001 0x3E\n"
                     "38 R 0x4002 0x99\n"
                     "40 R 0x3002 0x07\n"
                     "50 R 0x3003 0x09\n");
    ulvex_sim_place_module(0, ULVEX_SIM_ENCODER);
    ulvex_sim_advance(1000);
    ulvex_sim_replay_report report{};
    ASSERT_EQ(ulvex_sim_trace_replay(path_.c_str(), nullptr, &report, nullptr, 0), 0);
    EXPECT_EQ(report.records, 12u);
    EXPECT_EQ(report.start_us, 1000u);
    // Both r0, r6, the query, r2 twice, r3 and the control byte; not the
    // inputs (r1) nor the count (r2 of the encoder).
    EXPECT_EQ(report.compared, 8u);
    EXPECT_EQ(report.differences, 2u);
    EXPECT_EQ(report.first_time_us, 40u);
    EXPECT_EQ(report.first_sequence, 10u);
    EXPECT_EQ(report.first_address, 0x3002u);
    EXPECT_EQ(report.first_recorded, 0x07u);
    EXPECT_EQ(report.first_model, 0x05u);
    const int32_t modules[8] = {ULVEX_SIM_EMPTY, ULVEX_SIM_EMPTY,   ULVEX_SIM_PWM,
                                ULVEX_SIM_EMPTY, ULVEX_SIM_ENCODER, ULVEX_SIM_EMPTY,
                                ULVEX_SIM_EMPTY, ULVEX_SIM_EMPTY};
    for (int32_t slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(report.modules[slot], modules[slot]) << "slot " << slot;
        EXPECT_EQ(ulvex_sim_module_at(slot), modules[slot]) << "slot " << slot;
    }
    EXPECT_EQ(ulvex_sim_now(), 1050u);
    ulvex_sim_pwm_masks masks{};
    ASSERT_EQ(ulvex_sim_pwm_get_masks(2, &masks), 0);
    EXPECT_EQ(masks.sync_mask, 0x05);
    // The replayed accesses are the backplane's own: in its trace, with
    // the firmware and slot limit the trace gave.
    ASSERT_EQ(ulvex_sim_trace_size(), 12u);
    ulvex_sim_access access{};
    ASSERT_EQ(ulvex_sim_trace_get(1, &access), 0);
    EXPECT_EQ(access.value, 0x12u);
    ASSERT_EQ(ulvex_sim_trace_get(2, &access), 0);
    EXPECT_EQ(access.value, 5u);
}

} // namespace
} // namespace kov::test
