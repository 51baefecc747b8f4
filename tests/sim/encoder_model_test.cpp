// The simulated encoder module's documented behaviour, through the SDK
// entries and the control API.
#include <array>

#include <gtest/gtest.h>

#include "sdk_imports.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

constexpr int32_t SLOT = 5;

// Goes through the SDK's port entry, so a test sees the byte the module puts on the bus, not the
// model's inner state.
uint32_t Read(uint32_t reg) {
    return static_cast<uint32_t>(_kov_inp(Address(SLOT, reg)));
}

void Write(uint32_t reg, uint32_t value) {
    _kov_outp(Address(SLOT, reg), value);
}

// Each axis has five registers: control at 5 * axis + 1, then the four counter bytes, lowest
// first. Axis 2 therefore has its control byte at 11 and its count at 12 to 15. The braced list is
// evaluated from left to right, so the registers are read in ascending order.
std::array<uint32_t, 4> CounterBytes(int32_t axis) {
    const uint32_t first = 5 * static_cast<uint32_t>(axis) + 2;
    return {Read(first), Read(first + 1), Read(first + 2), Read(first + 3)};
}

// Asks the control API for the live count, which needs no latch and may differ from what
// CounterBytes returns.
uint32_t Counter(int32_t axis) {
    uint32_t count = 0;
    EXPECT_EQ(ulvex_sim_encoder_get_counter(SLOT, axis, &count), 0);
    return count;
}

class EncoderModelTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
    }
};

TEST_F(EncoderModelTest, ControlByteHoldsTheConfigBitsAndTheLineStates) {
    // 0x1FE & 0x07 leaves 6. The line states are added in bits 3 to 5: 6 + 0x08 = 0x0E, 6 + 0x10 =
    // 0x16 and 6 + 0x20 = 0x26. Each set_lines call replaces all three states, so the line raised
    // before drops again.
    Write(6, 0x1FE); // axis 1: only bits 0-2 are kept
    ASSERT_EQ(ulvex_sim_encoder_set_lines(SLOT, 1, ULVEX_SIM_ENCODER_LINE_FIRST), 0);
    EXPECT_EQ(Read(6), 0x0Eu);
    ulvex_sim_encoder_set_lines(SLOT, 1, ULVEX_SIM_ENCODER_LINE_SECOND);
    EXPECT_EQ(Read(6), 0x16u);
    ulvex_sim_encoder_set_lines(SLOT, 1, ULVEX_SIM_ENCODER_LINE_INDEX);
    EXPECT_EQ(Read(6), 0x26u);
    // The other axes keep their own bytes.
    EXPECT_EQ(Read(1), 0x00u);
    EXPECT_EQ(Read(11), 0x00u);
}

TEST_F(EncoderModelTest, CounterReadsComeFromTheLatch) {
    ulvex_sim_encoder_set_counter(SLOT, 2, 0x04030201);
    EXPECT_EQ(CounterBytes(2), (std::array<uint32_t, 4>{0, 0, 0, 0}));
    // Writing the first counter register copies the whole 32-bit count into the latch. Until then
    // the four bytes still read 0 although the counter is already set.
    Write(12, 0);
    EXPECT_EQ(CounterBytes(2), (std::array<uint32_t, 4>{0x01, 0x02, 0x03, 0x04}));
    // Changes the live count alone; the bytes keep the old value until the next latch, so a count
    // read in four parts stays consistent.
    ulvex_sim_encoder_set_counter(SLOT, 2, 0xFFFFFFFF);
    EXPECT_EQ(CounterBytes(2), (std::array<uint32_t, 4>{0x01, 0x02, 0x03, 0x04}));
    // Writes to the other counter registers, register 15 among them, latch nothing.
    for (const uint32_t reg : {13u, 14u, 15u}) {
        Write(reg, 0);
    }
    EXPECT_EQ(CounterBytes(2), (std::array<uint32_t, 4>{0x01, 0x02, 0x03, 0x04}));
    Write(12, 0);
    EXPECT_EQ(CounterBytes(2), (std::array<uint32_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(CounterBytes(0), (std::array<uint32_t, 4>{0, 0, 0, 0}));
}

TEST_F(EncoderModelTest, AnyControlWriteResetsOnlyThatAxisCounter) {
    // The control byte of the fresh module is already 0, so the first round shows that the write
    // itself resets the counter, even when it changes no bit.
    for (const uint32_t value : {0x00u, 0x07u}) {
        ulvex_sim_encoder_set_counter(SLOT, 0, 1000);
        ulvex_sim_encoder_set_counter(SLOT, 1, 2000);
        Write(1, value);
        EXPECT_EQ(Counter(0), 0u) << value;
        EXPECT_EQ(Counter(1), 2000u) << value;
    }
}

TEST_F(EncoderModelTest, PlacingAModuleStartsItFromZero) {
    // Configuration, count and index line are all made nonzero first, so that the zeros read after
    // placing the module prove a fresh start. The count comes after this write, which would have
    // reset it.
    Write(1, 0x07);
    ulvex_sim_encoder_set_counter(SLOT, 0, 9);
    ulvex_sim_encoder_set_lines(SLOT, 0, ULVEX_SIM_ENCODER_LINE_INDEX);
    ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
    EXPECT_EQ(Read(1), 0x00u);
    EXPECT_EQ(Counter(0), 0u);
}

TEST_F(EncoderModelTest, BadArgumentsChangeNothing) {
    ulvex_sim_place_module(2, ULVEX_SIM_PWM);
    // The 7 must survive every refused get_counter call below: on failure the output is left
    // alone.
    uint32_t count = 7;
    for (const int32_t slot : {2, 3, 8}) { // a PWM module, an empty slot, no slot
        EXPECT_EQ(ulvex_sim_encoder_set_counter(slot, 0, 1), -1) << slot;
        EXPECT_EQ(ulvex_sim_encoder_get_counter(slot, 0, &count), -1) << slot;
        EXPECT_EQ(ulvex_sim_encoder_set_lines(slot, 0, 1), -1) << slot;
    }
    for (const int32_t axis : {-1, 3}) {
        EXPECT_EQ(ulvex_sim_encoder_set_counter(SLOT, axis, 1), -1) << axis;
        EXPECT_EQ(ulvex_sim_encoder_get_counter(SLOT, axis, &count), -1) << axis;
        EXPECT_EQ(ulvex_sim_encoder_set_lines(SLOT, axis, 1), -1) << axis;
    }
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(ulvex_sim_encoder_get_counter(SLOT, 0, nullptr), -1);
    // 0x08 is no line's bit, and the call is refused rather than the bit being masked off.
    EXPECT_EQ(ulvex_sim_encoder_set_lines(SLOT, 0, 0x08), -1);
    EXPECT_EQ(Read(1), 0x00u);
}

} // namespace
} // namespace kov::test
