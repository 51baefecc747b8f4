// Virtual time, module events in time order, and the waveform file.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "backplane.h"
#include "timeline.h"

namespace ulvex::sim {
namespace {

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
    explicit Blinker(uint64_t period) : period_(period) {}
    int32_t Kind() const override { return 99; }
    uint8_t Read(uint32_t) override { return 0; }
    void Write(uint32_t, uint32_t) override {}
    void SetFirmwareVersion(uint8_t) override {}
    void Attach(Timeline &timeline, int32_t slot) override {
        timeline_ = &timeline;
        const std::string scope = "slot" + std::to_string(slot);
        out_ = timeline.AddSignal(scope, "out", 1);
        count_ = timeline.AddSignal(scope, "count", 4);
        slot_ = slot;
        timeline.Schedule(slot_, timeline.Now() + period_);
    }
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
    void SetUp() override { Backplane::Instance().Reset(); }
    void TearDown() override { Backplane::Instance().Reset(); }
};

TEST_F(TimelineTest, ModulesRunTheirEventsInTimeOrderIntoTheWaveform) {
    Backplane &backplane = Backplane::Instance();
    backplane.Place(0, std::make_unique<Blinker>(3));
    backplane.Place(1, std::make_unique<Blinker>(5));
    const std::string path = TempPath("blink.vcd");
    std::string error;
    ASSERT_TRUE(backplane.GetTimeline().OpenWaveform(path, error)) << error;
    backplane.Advance(7);
    EXPECT_EQ(backplane.GetTimeline().Now(), 7u);
    backplane.Advance(3); // to 10: slot 1 toggles at 10, slot 0 is next at 12
    backplane.GetTimeline().CloseWaveform();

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
                              "#0\n$dumpvars\n0!\nb0000 \"\n0#\nb0000 $\n$end\n"
                              "#3\n1!\nb0001 \"\n"
                              "#5\n1#\nb0001 $\n"
                              "#6\n0!\nb0010 \"\n"
                              "#9\n1!\nb0011 \"\n"
                              "#10\n0#\nb0010 $\n");
    std::remove(path.c_str());
}

TEST_F(TimelineTest, SignalsKeepTheirIdAndMaskToTheirWidth) {
    Timeline timeline;
    const SignalId a = timeline.AddSignal("s", "a", 3);
    EXPECT_EQ(timeline.AddSignal("s", "a", 3), a);
    EXPECT_NE(timeline.AddSignal("t", "a", 3), a);
    timeline.Set(a, 0xF);
    EXPECT_EQ(timeline.Value(a), 7u);
}

TEST_F(TimelineTest, AdvanceSaturatesInsteadOfWrapping) {
    Backplane &backplane = Backplane::Instance();
    backplane.Advance(10);
    backplane.Advance(NEVER);
    EXPECT_EQ(backplane.GetTimeline().Now(), NEVER - 1);
}

TEST_F(TimelineTest, AWaveformThatCannotBeWrittenIsRefused) {
    std::string error;
    EXPECT_FALSE(Backplane::Instance().GetTimeline().OpenWaveform("/nonexistent-dir/x.vcd", error));
    EXPECT_EQ(error.rfind("the waveform file /nonexistent-dir/x.vcd cannot be written: ", 0), 0u)
        << error;
}

} // namespace
} // namespace ulvex::sim
