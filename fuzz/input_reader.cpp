/*
 * Decodes typed arguments from the fuzzer's bytes, starting from a selector byte. In Int, Float
 * and RegisterValue its top two bits choose one of four sources and its low bits a table entry or
 * small value; raw sources then draw four more bytes through Word. Each byte drawn advances the
 * shared position, so the order of calls decides what a byte means. Once the input runs out the
 * selector is 0: Int gives 0, but Float gives a NaN and RegisterValue the PWM module's
 * identification.
 */
#include "input_reader.h"

#include <array>
#include <bit>
#include <limits>

#include "ulvex_sim.h"

namespace kov::fuzz {

namespace {

// Int indexes this by the selector's low five bits: 0x85 is 133, 133 % 32 is 5, so it returns 2.
// Moving an entry changes what saved inputs decode to.
constexpr std::array<int32_t, 32> EDGE_INTS = {
    std::numeric_limits<int32_t>::min(),
    std::numeric_limits<int32_t>::max(),
    -1,
    0,
    1,
    2,
    3,
    7,
    8,
    9,
    99,
    100,
    101,
    255,
    256,
    257,
    999,
    1000,
    1001,
    65535,
    65536,
    65537,
    0x7FFFFF,
    0x800000,
    0x800001,
    500000,
    1000000,
    1000001,
    10000000,
    static_cast<int32_t>(0x80000001u),
    -2,
    -8,
};

using FloatLimits = std::numeric_limits<float>;
constexpr std::array<float, 32> EDGE_FLOATS = {
    FloatLimits::quiet_NaN(),
    -FloatLimits::quiet_NaN(),
    FloatLimits::signaling_NaN(),
    FloatLimits::infinity(),
    -FloatLimits::infinity(),
    FloatLimits::denorm_min(),
    -FloatLimits::denorm_min(),
    FloatLimits::min(),
    FloatLimits::max(),
    -FloatLimits::max(),
    0.0f,
    -0.0f,
    0.1f,
    -0.1f,
    0.09999f,
    0.7f,
    33.3f,
    50.0f,
    99.99f,
    100.0f,
    100.05f,
    100.1f,
    101.0f,
    -1.0f,
    1e10f,
    -1e10f,
    214748364.8f,
    -214748364.8f,
    -214748368.0f,
    429496729.6f,
    1e-30f,
    1000000.0f,
};

constexpr std::array<uint32_t, 16> ID_LOOKALIKES = {
    0x164,      0x132, 0x65, 0x63, 0x33, 0x00, 0xFF, 0x80000064,
    0xFFFFFF32, 0x01,  0x02, 0x80, 0x07, 0x38, 0x3E, 0xFFFFFFFF,
};

} // namespace

uint32_t InputReader::Word() {
    uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        value |= static_cast<uint32_t>(Byte()) << shift;
    }
    return value;
}

int32_t InputReader::Int() {
    const uint8_t selector = Byte();
    switch (selector >> 6u) {
    case 0:
        return selector & 7;
    case 1:
        // Selectors 0x40 to 0x7F give -16 to 15: 0x4F has low bits 15 and becomes -1.
        return static_cast<int32_t>(selector & 0x1Fu) - 16;
    case 2:
        return EDGE_INTS[selector % EDGE_INTS.size()];
    default:
        return static_cast<int32_t>(Word());
    }
}

float InputReader::Float() {
    const uint8_t selector = Byte();
    switch (selector >> 6u) {
    case 0:
        return EDGE_FLOATS[selector % EDGE_FLOATS.size()];
    case 1:
        return std::bit_cast<float>(Word());
    case 2:
        // The low 16 bits count as signed tenths, -3276.8 to 3276.7: 1000 becomes 100.0. Word
        // still consumes four bytes.
        return static_cast<float>(static_cast<int16_t>(Word() & 0xFFFFu)) / 10.0f;
    default:
        return static_cast<float>(static_cast<int32_t>(Word()));
    }
}

uint32_t InputReader::RegisterValue() {
    const uint8_t selector = Byte();
    switch (selector >> 6u) {
    case 0:
        return ULVEX_SIM_PWM_MODULE_ID;
    case 1:
        return ULVEX_SIM_ENCODER_MODULE_ID;
    case 2:
        return ID_LOOKALIKES[selector % ID_LOOKALIKES.size()];
    default:
        return Word();
    }
}

uint32_t InputReader::RegisterIndex() {
    const uint8_t selector = Byte();
    if (selector < 0xF0) {
        return selector % 18u;
    }
    return Word() & 0xFFFu; // up to 0x7FF is a register, beyond is refused
}

} // namespace kov::fuzz
