// Turns the fuzzer's bytes into arguments, front to back. Each kind of
// argument mixes in-range values, the edges that matter and raw bit
// patterns, so short inputs reach the drivers' main paths while longer
// ones reach everything else. Past the end every read gives 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov::fuzz {

class InputReader {
  public:
    InputReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool Done() const { return position_ >= size_; }

    uint8_t Byte() { return Done() ? 0 : data_[position_++]; }

    // Four bytes, least significant first.
    uint32_t Word();

    // Mostly 0 to 7 (slots and channels, some axes out of range), small
    // negatives, the edges of the drivers' ranges, or any 32-bit value.
    int32_t Int();
    uint32_t Unsigned() { return static_cast<uint32_t>(Int()); }

    // Special values (NaN, infinities, denormals, limits), raw bit patterns,
    // tenths around the duty range, or large magnitudes.
    float Float();

    // What a scripted register read answers: the two identification bytes,
    // their look-alikes and raw 32-bit values.
    uint32_t RegisterValue();

    // A register index of a slot: mostly 0 to 17, sometimes anywhere.
    uint32_t RegisterIndex();

    // valid, or null about one time in eight.
    template <typename T> T *Pointer(T *valid) { return (Byte() & 7u) == 0 ? nullptr : valid; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

} // namespace kov::fuzz
