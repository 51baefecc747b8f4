// The trace in words, through the control API.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_imports.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

// The format call answers the length of the whole text without its terminator, so a length below
// 160 shows that nothing was cut off. A longer text fails the expectation but is still returned,
// cut to fit.
std::string Formatted(std::size_t index) {
    char text[160];
    const std::size_t length = ulvex_sim_trace_format(index, text, sizeof text);
    EXPECT_LT(length, sizeof text);
    return text;
}

std::vector<std::string> FormattedTrace() {
    std::vector<std::string> lines;
    // The loop ends because formatting an entry adds none to the trace.
    for (std::size_t i = 0; i < ulvex_sim_trace_size(); ++i) {
        lines.push_back(Formatted(i));
    }
    return lines;
}

class TraceDecoderTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        // Only slots 2 and 4 are filled, so slots 0 and 3 can serve as the empty ones.
        ulvex_sim_place_module(2, ULVEX_SIM_PWM);
        ulvex_sim_place_module(4, ULVEX_SIM_ENCODER);
    }
    static void Read(int32_t slot, uint32_t reg) { _kov_inp(Address(slot, reg)); }
    static void Write(int32_t slot, uint32_t reg, uint32_t value) {
        _kov_outp(Address(slot, reg), value);
    }
};

TEST_F(TraceDecoderTest, NamesEachRegisterAndItsFields) {
    // The inputs read back inverted: 0x09 turns on bits 0 and 3, and r1 then gives 0xF6.
    ulvex_sim_pwm_set_inputs(2, 0x09);
    ulvex_sim_encoder_set_lines(4, 1, ULVEX_SIM_ENCODER_LINE_FIRST | ULVEX_SIM_ENCODER_LINE_INDEX);
    Read(2, 0);
    Write(2, 0, 0);
    Read(2, 1);
    Write(2, 2, 0x0D);
    Write(2, 4, 0);
    Write(2, 7, 0x20);
    // The direction decides what a register means: r5 gives the selection back when read and is
    // the sync stop when written with 1; r6 is the firmware when read and the sync start when
    // written.
    Read(2, 5);
    Write(2, 9, 0x111);
    Write(2, 12, 0x2C);
    // 0x1C is binary 11100: prescaler 4 in bits 0-2, enable in bit 3, burst in bit 4. The next
    // value, 0x27, has prescaler 7, both flags clear and bit 5 left over, which the text shows raw
    // as 0x20.
    Write(2, 14, 0x1C);
    Write(2, 14, 0x27);
    Write(2, 15, 0);
    Write(2, 6, 1);
    Write(2, 5, 1);
    Read(2, 6);
    // Axis registers lie five apart, so r6 is for axis 1 what r1 is for axis 0.
    Write(4, 6, 0x07);
    Read(4, 6);
    Write(4, 7, 0);
    Read(4, 9);
    Read(4, 16);
    _kov_slot_limit();
    Read(3, 0);
    Read(0, 0);
    _kov_inp(0x1000);
    const std::vector<std::string> expected = {
        "slot 2 PWM R r0 id: 0x64",
        "slot 2 PWM W r0 init",
        "slot 2 PWM R r1 inputs: 0xF6 (on: DI0, DI3)",
        "slot 2 PWM W r2 sync group: channels 0, 2, 3 (0x0D)",
        "slot 2 PWM W r4 trigger mode 2: none (0x00)",
        "slot 2 PWM W r7 select: channel 5 (0x20)",
        "slot 2 PWM R r5 select read-back: channel 5 (0x20)",
        "slot 2 PWM W r9 high count bits 8-15: 0x11 (passed 0x111)",
        "slot 2 PWM W r12 burst count bits 0-7: 0x2C",
        "slot 2 PWM W r14 config: prescaler 4, enable 1, mode burst",
        "slot 2 PWM W r14 config: prescaler 7, enable 0, mode continuous, bits 5-7 0x20",
        "slot 2 PWM W r15 start",
        "slot 2 PWM W r6 sync start",
        "slot 2 PWM W r5 sync stop",
        "slot 2 PWM R r6 firmware: 0x01",
        "slot 4 encoder W r6 axis 1 control: mode A/B Phase, XOR 1",
        "slot 4 encoder R r6 axis 1 status: mode A/B Phase, XOR 1, first 1, second 0, index 1",
        "slot 4 encoder W r7 axis 1 latch",
        "slot 4 encoder R r9 axis 1 count bits 16-23: 0x00",
        "slot 4 encoder R r16 firmware: 0x01",
        "slot limit query: 7",
        "slot 3 empty R r0: 0xFF",
        "slot 0 empty R r0: 0xFF",
        "address 0x1000 R: 0xFF",
    };
    EXPECT_EQ(FormattedTrace(), expected);
}

// A pair written as 0 is worded as the module reads it, at the time.
TEST_F(TraceDecoderTest, APairWrittenAsZeroSaysWhatItLasts) {
    const auto writePair = [](uint32_t lowByte, uint32_t highByte) {
        // The count bytes go to the selected channel, so the selection comes first. What the pair
        // lasts is worded only at r11, once both bytes are known.
        Write(2, 7, 0x01);
        Write(2, 10, lowByte);
        Write(2, 11, highByte);
    };
    writePair(0x00, 0x00);
    // The first pair must keep its 0 us wording although its text is asked for after this change.
    ASSERT_EQ(ulvex_sim_pwm_set_zero_pair(2, ULVEX_SIM_ZERO_PAIR_FULL), 0);
    writePair(0x00, 0x100); // the register keeps 0x00
    writePair(0x01, 0x00);  // 0x0001: not 0
    Write(2, 7, 0x03);      // no single channel: the write goes nowhere
    Write(2, 11, 0x00);
    const std::vector<std::string> expected = {
        "slot 2 PWM W r7 select: channel 0 (0x01)",
        "slot 2 PWM W r10 low count bits 0-7: 0x00",
        "slot 2 PWM W r11 low count bits 8-15: 0x00; pair 0: 0 us, the phase left out",
        "slot 2 PWM W r7 select: channel 0 (0x01)",
        "slot 2 PWM W r10 low count bits 0-7: 0x00",
        "slot 2 PWM W r11 low count bits 8-15: 0x00 (passed 0x100); pair 0: 65,536 counts",
        "slot 2 PWM W r7 select: channel 0 (0x01)",
        "slot 2 PWM W r10 low count bits 0-7: 0x01",
        "slot 2 PWM W r11 low count bits 8-15: 0x00",
        "slot 2 PWM W r7 select: no single channel (0x03)",
        "slot 2 PWM W r11 low count bits 8-15: 0x00",
    };
    EXPECT_EQ(FormattedTrace(), expected);
}

TEST_F(TraceDecoderTest, AnEntryKeepsTheModuleItsSlotHeldThen) {
    Read(2, 0);
    // Both entries are formatted after the exchange, so the first can say PWM only if the entry
    // itself kept the module.
    ulvex_sim_place_module(2, ULVEX_SIM_ENCODER);
    Read(2, 0);
    EXPECT_EQ(FormattedTrace(), (std::vector<std::string>{"slot 2 PWM R r0 id: 0x64",
                                                          "slot 2 encoder R r0 id: 0x32"}));
}

TEST_F(TraceDecoderTest, FormatsLikeSnprintf) {
    Read(2, 0); // "slot 2 PWM R r0 id: 0x64", 24 characters
    // Eight bytes hold 7 characters and the terminator, so "slot 2 " is all that fits while the
    // answer stays 24.
    char text[8] = "xxxxxxx";
    EXPECT_EQ(ulvex_sim_trace_format(0, text, sizeof text), 24u);
    EXPECT_STREQ(text, "slot 2 ");
    EXPECT_EQ(ulvex_sim_trace_format(0, nullptr, 0), 24u);
    // There is no entry 1: the answer is 0 and the buffer is emptied, so the text of the call
    // before does not linger.
    EXPECT_EQ(ulvex_sim_trace_format(1, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
}

TEST_F(TraceDecoderTest, WritesTheDecodedTraceToAFile) {
    Read(2, 0);
    Write(2, 15, 0);
    const std::string path = ::testing::TempDir() + "decoded_trace.txt";
    ASSERT_EQ(ulvex_sim_trace_write(path.c_str()), 0);
    std::ifstream in(path);
    // The parentheses around the first iterator keep this line from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "slot 2 PWM R r0 id: 0x64\nslot 2 PWM W r15 start\n");
    std::remove(path.c_str());
    EXPECT_EQ(ulvex_sim_trace_write("/nonexistent-dir/trace.txt"), -1);
    EXPECT_EQ(ulvex_sim_trace_write(nullptr), -1);
}

TEST_F(TraceDecoderTest, TracingCanBeSwitchedOff) {
    Read(2, 0);
    ulvex_sim_trace_enable(0);
    Read(2, 1);
    Write(2, 7, 1);
    // Accesses made while tracing is off are neither kept nor counted as dropped.
    EXPECT_EQ(ulvex_sim_trace_size(), 1u);
    EXPECT_EQ(ulvex_sim_trace_dropped(), 0u);
    ulvex_sim_trace_enable(1);
    Read(2, 6);
    EXPECT_TRUE(TraceIs({R(2, 0, 0x64), R(2, 6, 0x01)}));
    // A reset switches it back on.
    ulvex_sim_trace_enable(0);
    // The reset also empties the trace: with the two entries from before, the read below would
    // otherwise make the size 3.
    ulvex_sim_reset();
    Read(2, 0);
    EXPECT_EQ(ulvex_sim_trace_size(), 1u);
}

} // namespace
} // namespace kov::test
