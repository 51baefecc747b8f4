// Virtual time, module events in time order, and the waveform file.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backplane_instance.h"
#include "timeline.h"
#include "vcd_reader.h"

namespace ulvex::sim {
namespace {

// A file that cannot be opened gives "", so the comparisons below fail on it instead of passing.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TempPath(const char *name) {
    return std::string(TEST_FILE_DIR) + name; // two runs never write one output file
}

// Toggles a 1-bit signal every period microseconds and counts up a 4-bit one.
class Blinker final : public Module {
  public:
    // The period must not be 0: the next event would then fall on the present instant again, and
    // time could not move on.
    explicit Blinker(uint64_t period) : period_(period) {}
    int32_t Kind() const override { return 99; }
    uint8_t Read(uint32_t) override { return 0; }
    void Write(uint32_t, uint32_t) override {}
    void SetFirmwareVersion(uint8_t) override {}
    // Keeps a plain pointer to the timeline, which must outlive the module. The first event is due
    // one period after the module is placed, not at once.
    void Attach(Timeline &timeline, int32_t slot) override {
        timeline_ = &timeline;
        const std::string scope = "slot" + std::to_string(slot);
        out_ = timeline.AddSignal(scope, "out", 1);
        count_ = timeline.AddSignal(scope, "count", 4);
        slot_ = slot;
        timeline.Schedule(slot_, timeline.Now() + period_);
    }
    // An event runs once, so each run has to schedule the next; without that the signals would
    // stop after the first toggle. The count is not wrapped here: 15 + 1 is cut to 4 bits, giving
    // 0, when the timeline stores it.
    void RunEvents() override {
        timeline_->Set(out_, timeline_->Value(out_) ^ 1u);
        timeline_->Set(count_, timeline_->Value(count_) + 1);
        timeline_->Schedule(slot_, timeline_->Now() + period_);
    }

  private:
    uint64_t period_;
    Timeline *timeline_ = nullptr;
    int32_t slot_ = 0;
    SignalId out_ = 0;
    SignalId count_ = 0;
};

class TimelineTest : public ::testing::Test {
  protected:
    // TheBackplane() is one object shared by the tests, so it is reset on both sides: no modules,
    // time or open waveform carry over in either direction.
    void SetUp() override { TheBackplane().Reset(); }
    void TearDown() override { TheBackplane().Reset(); }
};

TEST_F(TimelineTest, ModulesRunTheirEventsInTimeOrderIntoTheWaveform) {
    Backplane &backplane = TheBackplane();
    backplane.Place(0, std::make_unique<Blinker>(3));
    backplane.Place(1, std::make_unique<Blinker>(5));
    const std::string path = TempPath("blink.vcd");
    std::string error;
    ASSERT_TRUE(backplane.GetTimeline().OpenWaveform(path, error)) << error;
    // Slot 0 has events at 3 and 6 and slot 1 at 5. Time then still moves on to 7, where nothing
    // is due.
    backplane.Advance(7);
    EXPECT_EQ(backplane.GetTimeline().Now(), 7u);
    backplane.Advance(3); // to 10: slot 1 toggles at 10, slot 0 is next at 12
    backplane.GetTimeline().CloseWaveform();

    // The signals get the codes !, ", # and $ in the order they were added. Periods of 3 and 5
    // give changes at 3, 6, 9 and at 5, 10, merged by time; the two ends of an Advance, 7
    // included, leave no line of their own unless something changes there.
    EXPECT_EQ(ReadFile(path), "$version ulvex backplane simulator $end\n"
                              "$timescale 1us $end\n"
                              "$scope module backplane $end\n"
                              "$scope module slot0 $end\n"
                              "$var wire 1 ! out $end\n"
                              "$var wire 4 \" count $end\n"
                              "$upscope $end\n"
                              "$scope module slot1 $end\n"
                              "$var wire 1 # out $end\n"
                              "$var wire 4 $ count $end\n"
                              "$upscope $end\n"
                              "$upscope $end\n"
                              "$enddefinitions $end\n"
                              "#0\n$dumpvars\n0!\nb0 \"\n0#\nb0 $\n$end\n"
                              "#3\n1!\nb1 \"\n"
                              "#5\n1#\nb1 $\n"
                              "#6\n0!\nb10 \"\n"
                              "#9\n1!\nb11 \"\n"
                              "#10\n0#\nb10 $\n");
    std::remove(path.c_str());
}

TEST_F(TimelineTest, SignalsKeepTheirIdAndMaskToTheirWidth) {
    Timeline timeline;
    const SignalId a = timeline.AddSignal("s", "a", 3);
    // Scope and name together identify a signal: adding the same pair again gives the old id,
    // while the same name in another scope gives a new one.
    EXPECT_EQ(timeline.AddSignal("s", "a", 3), a);
    EXPECT_NE(timeline.AddSignal("t", "a", 3), a);
    // 0xF has four bits set and the signal three, so 15 is stored as 7.
    timeline.Set(a, 0xF);
    EXPECT_EQ(timeline.Value(a), 7u);
}

TEST_F(TimelineTest, AdvanceSaturatesInsteadOfWrapping) {
    Backplane &backplane = TheBackplane();
    backplane.Advance(10);
    // NEVER is the largest 64-bit value, so 10 + NEVER would wrap around to 9 and time would run
    // backwards. The clock stops one short of NEVER, which no reachable time can equal.
    backplane.Advance(NEVER);
    EXPECT_EQ(backplane.GetTimeline().Now(), NEVER - 1);
}

// Values and times at the edges of their formatting: a vector without its
// leading zeros (0 as b0), all 64 bits, times past 32 bits.
TEST_F(TimelineTest, WaveformValuesAndTimesAtTheirLimits) {
    const std::string path = TempPath("limits.vcd");
    VcdWriter vcd;
    std::string error;
    const std::vector<VcdWriter::Variable> variables = {{"s", "bit", 1, 0}, {"s", "wide", 64, 0}};
    ASSERT_TRUE(vcd.Open(path, 9, variables, error)) << error;
    struct Change {
        uint64_t time;
        std::size_t id;
        uint64_t value;
    };
    // The times go up, as the file needs them to. They pass 4294967295, the last that fits 32
    // bits, and end one below the largest 64-bit value. The 1-bit signal is written as "1!", the
    // vector with a b and a blank; 1 << 63 gives a one and 63 zeros.
    const Change changes[] = {
        {.time = 10, .id = 1, .value = 5},
        {.time = 99, .id = 1, .value = 0},
        {.time = 4294967295, .id = 0, .value = 1},
        {.time = 4294967296, .id = 1, .value = NEVER},
        {.time = 18446744073709551614u, .id = 1, .value = uint64_t{1} << 63},
    };
    for (const Change &change : changes) {
        vcd.Change(change.time, change.id, change.value);
    }
    vcd.Close();
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("#9\n$dumpvars\n0!\nb0 \"\n$end\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("$end\n#10")),
              "$end\n#10\nb101 \"\n#99\nb0 \"\n#4294967295\n1!\n#4294967296\nb" +
                  std::string(64, '1') + " \"\n#18446744073709551614\nb1" + std::string(63, '0') +
                  " \"\n");
    std::remove(path.c_str());
}

// An instant's time line from the last one's digits: steps of under ten
// carrying over one or more digits and into a new one, longer steps, and the
// widest time.
TEST_F(TimelineTest, InstantTimesCarryIntoTheirDigits) {
    const std::string path = TempPath("instant-times.vcd");
    VcdWriter vcd;
    std::string error;
    std::vector<VcdWriter::Variable> variables = {{"s", "bit", 1, 0}};
    ASSERT_TRUE(vcd.Open(path, 0, variables, error)) << error;
    vcd.Dump(variables);
    // 8 to 9 stays within a digit, 9 to 17 and 99 to 101 add one, and 1999999 to 2000003 carries
    // through seven digits. 17 to 99 is a longer step. The last pair, nine apart, ends at the
    // largest 64-bit value.
    const uint64_t times[] = {
        8, 9, 17, 99, 101, 1999999, 2000003, 18446744073709551606u, 18446744073709551615u};
    const std::size_t ids[] = {0};
    std::string expected;
    for (const uint64_t time : times) {
        // The signal flips at each time, so no instant is without a change; one without would have
        // no time line to compare. Settle reads the new value from variables, so the flip comes
        // first.
        variables[0].value ^= 1u;
        vcd.Settle(time, ids, variables);
        // std::to_string makes the expected digits anew for each time, independent of the ones the
        // writer carries over.
        expected.append("#").append(std::to_string(time)).append("\n");
        expected.append(variables[0].value != 0 ? "1" : "0").append("!\n");
    }
    vcd.Close();
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.substr(text.find("$end\n#8")), "$end\n" + expected);
    std::remove(path.c_str());
}

TEST_F(TimelineTest, VectorsAsBitsWriteEachChangedBitAsItsOwnSignal) {
    const std::string path = TempPath("bits.vcd");
    VcdWriter vcd;
    // Set before Open, since the header already has to declare one wire for each bit.
    vcd.SetVectorsAsBits(true);
    std::string error;
    // The start values are 1 for line and 5, binary 101, for count, which gives the dump 1!, 1",
    // 0#, 1$.
    const std::vector<VcdWriter::Variable> variables = {{"s", "line", 1, 1}, {"s", "count", 3, 5}};
    ASSERT_TRUE(vcd.Open(path, 0, variables, error)) << error;
    vcd.Change(10, 1, 6); // bits 0 and 1 change, bit 2 stays
    vcd.Change(10, 0, 0);
    vcd.Change(20, 1, 6); // the same value: nothing to write
    vcd.Change(30, 1, 2);
    vcd.Close();
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("$var wire 1 ! line $end\n$var wire 1 \" count_bit0 $end\n"
                        "$var wire 1 # count_bit1 $end\n$var wire 1 $ count_bit2 $end\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.find("$dumpvars")),
              "$dumpvars\n1!\n1\"\n0#\n1$\n$end\n#10\n0\"\n1#\n0!\n#30\n0$\n");
    // A reset goes back to vectors.
    vcd.Reset();
    // The same path is opened again and written from the start, so the text read below comes from
    // the second file alone.
    ASSERT_TRUE(vcd.Open(path, 0, variables, error)) << error;
    vcd.Close();
    EXPECT_NE(ReadFile(path).find("$var wire 3 \" count $end"), std::string::npos);
    std::remove(path.c_str());
}

// A signal added after the file opened leaves no trace in it: an instant in
// which only it changes has no time line, and one in which it comes first
// has the others' lines after one.
TEST_F(TimelineTest, ASignalAddedAfterTheOpenWritesNothing) {
    const std::string path = TempPath("late.vcd");
    Timeline timeline;
    const SignalId line = timeline.AddSignal("s", "line", 1);
    std::string error;
    ASSERT_TRUE(timeline.OpenWaveform(path, error)) << error;
    const SignalId late = timeline.AddSignal("s", "late", 4);
    timeline.MoveTo(3);
    // At 3 the late signal is the only one to change, so no #3 may appear. At 4 it changes before
    // line does, and #4 must still come ahead of line's value.
    timeline.Set(late, 5);
    timeline.MoveTo(4);
    timeline.Set(late, 6);
    timeline.Set(line, 1);
    timeline.CloseWaveform();
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.substr(text.find("$enddefinitions")),
              "$enddefinitions $end\n#0\n$dumpvars\n0!\n$end\n#4\n1!\n");
    std::remove(path.c_str());
}

// One instant's lines go into the file together: more than fit one piece,
// split variables among vectors, a signal set back to its value at the
// instant's start (no line), one added after the file opened (not in it).
TEST_F(TimelineTest, AnInstantsLinesAllFollowOneTimeLine) {
    for (const bool bits : {false, true}) {
        SCOPED_TRACE(bits ? "counts as bits" : "vectors");
        const std::string path = TempPath("instant.vcd");
        Timeline timeline;
        timeline.SetWaveformCountsAsBits(bits);
        constexpr std::size_t WIDE = 100; // about 7 KB of vector lines at once
        constexpr std::size_t NARROW = 6;
        constexpr std::size_t BACK = 3;
        const auto name = [](std::size_t i) { return std::string("w").append(std::to_string(i)); };
        // One 2-bit signal sits among 64-bit ones, so the lines of the instant differ in length.
        const auto width = [](std::size_t i) { return i == NARROW ? 2u : 64u; };
        const auto value = [&](std::size_t i) {
            // Subtracting i gives the wide signals different values, so lines swapped between them
            // would show. For i = 6 the value ends in binary 01: the narrow signal becomes 1, and
            // its bit 1 does not change.
            const uint64_t all = ~uint64_t{0} - i;
            return width(i) == 64 ? all : all & 3u;
        };
        std::vector<SignalId> ids;
        for (std::size_t i = 0; i < WIDE; ++i) {
            ids.push_back(timeline.AddSignal("s", name(i), width(i)));
        }
        const SignalId line = timeline.AddSignal("s", "line", 1);
        std::string error;
        ASSERT_TRUE(timeline.OpenWaveform(path, error)) << error;
        const SignalId late = timeline.AddSignal("s", "late", 1);
        timeline.MoveTo(5);
        timeline.Set(line, 1);
        for (std::size_t i = 0; i < WIDE; ++i) {
            timeline.Set(ids[i], value(i));
        }
        timeline.Set(late, 1);
        timeline.Set(ids[BACK], 0); // back to where it started
        // Moving to 6 ends the instant at 5. The change made there must follow under a time line
        // of its own, after the whole block for 5.
        timeline.MoveTo(6);
        timeline.Set(line, 0);
        timeline.CloseWaveform();

        const std::string text = ReadFile(path);
        // The file is plain text, so a NUL byte would mean that something other than finished
        // lines was written.
        EXPECT_EQ(text.find('\0'), std::string::npos);
        // The search for a second #5 starts just after the first: however many pieces the lines
        // are written in, the time line may not be repeated.
        const std::size_t five = text.find("\n#5\n");
        EXPECT_EQ(text.find("\n#5\n", five + 1), std::string::npos) << "one time line";
        const kov::test::VcdFile file = kov::test::ReadVcd(path);
        ASSERT_EQ(file.error, "");
        EXPECT_EQ(file.signals.count("backplane.s.late"), 0u);
        using Changes = std::vector<std::pair<uint64_t, uint64_t>>;
        EXPECT_EQ(file.signals.at("backplane.s.line").changes, (Changes{{0, 0}, {5, 1}, {6, 0}}));
        for (std::size_t i = 0; i < WIDE; ++i) {
            SCOPED_TRACE(name(i));
            // The signal set back to 0 keeps its start entry alone, since its value at the end of
            // the instant is the one it began with.
            const Changes expected = i == BACK ? Changes{{0, 0}} : Changes{{0, 0}, {5, value(i)}};
            if (!bits) {
                EXPECT_EQ(file.signals.at("backplane.s." + name(i)).changes, expected);
                continue;
            }
            for (unsigned bit = 0; bit < width(i); ++bit) {
                // The bits start at 0, so only those that are 1 in the final value have a change.
                // For i = 1 the value ends in binary 10, and bit 0 keeps just its start entry.
                const Changes bitExpected = ((expected.back().second >> bit) & 1u) != 0
                                                ? Changes{{0, 0}, {5, 1}}
                                                : Changes{{0, 0}};
                const std::string bitName = name(i) + "_bit" + std::to_string(bit);
                EXPECT_EQ(file.signals.at("backplane.s." + bitName).changes, bitExpected);
            }
        }
        std::remove(path.c_str());
    }
}

// A signal set many times in one instant shows once, with its last value,
// in the file and in the record, however often it was set.
TEST_F(TimelineTest, ManyChangesInOneInstantShowOnce) {
    const std::string path = TempPath("many.vcd");
    Timeline timeline;
    const SignalId out = timeline.AddSignal("s", "out", 1, 0, {1, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 0});
    const SignalId count =
        timeline.AddSignal("s", "count", 8, 0, {1, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 1});
    std::string error;
    ASSERT_TRUE(timeline.OpenWaveform(path, error)) << error;
    timeline.StartRecording(16);
    timeline.MoveTo(3);
    // 1001 is odd, so out ends at 1, which differs from its start value and must be written. count
    // ends at 1001 & 0xFF = 233, binary 11101001.
    for (uint64_t n = 1; n <= 1001; ++n) {
        timeline.Set(out, n & 1u);
        timeline.Set(count, n);
    }
    // Time moves on before the file is closed and the recording stopped, so the instant at 3 is
    // complete in both.
    timeline.MoveTo(4);
    timeline.CloseWaveform();
    timeline.StopRecording();
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.substr(text.find("#3\n")), "#3\n1!\nb11101001 \"\n");
    std::vector<ulvex_sim_change> entries(8);
    // There is room for eight entries and Read's result sets the size, so more than the expected
    // four would show up in the count below.
    entries.resize(timeline.GetRecorder().Read(0, entries.data(), entries.size()));
    ASSERT_EQ(entries.size(), 4u); // the two start values, then one change each
    EXPECT_EQ(entries[2].time, 3u);
    EXPECT_EQ(entries[2].value, 1u);
    EXPECT_EQ(entries[3].value, 1001u & 0xFFu);
    std::remove(path.c_str());
}

TEST_F(TimelineTest, AWaveformThatCannotBeWrittenIsRefused) {
    std::string error;
    EXPECT_FALSE(TheBackplane().GetTimeline().OpenWaveform("/nonexistent-dir/x.vcd", error));
    // Only the start of the message is compared; the reason after the colon is left open.
    EXPECT_EQ(error.rfind("the waveform file /nonexistent-dir/x.vcd cannot be written: ", 0), 0u)
        << error;
}

} // namespace
} // namespace ulvex::sim
