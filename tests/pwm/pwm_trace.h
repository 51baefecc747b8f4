// The PWM module's access sequences as trace data, for exact-order checks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim_trace.h"

namespace kov::test::pwm {

inline constexpr uint32_t MODULE_ID = 0x64;

inline uint32_t MaskOf(int32_t channel) {
    return 1u << static_cast<uint32_t>(channel);
}

// The module check's read of register 0.
inline Access Check(int32_t slot) {
    return R(slot, 0, MODULE_ID);
}

using Accesses = std::vector<Access>;

inline Accesses Join(std::initializer_list<Accesses> parts) {
    Accesses joined;
    for (const Accesses &part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// One confirmed CommitChannel: check, select, read-back, the group's writes.
inline Accesses Commit(int32_t slot, int32_t channel, const Accesses &group) {
    return Join({{Check(slot), W(slot, 7, MaskOf(channel)), R(slot, 5, MaskOf(channel))}, group});
}

// A CommitChannel whose read-back answered 0: it ends there.
inline Accesses FailedCommit(int32_t slot, int32_t channel) {
    return {Check(slot), W(slot, 7, MaskOf(channel)), R(slot, 5, 0)};
}

inline Accesses ConfigCommit(int32_t slot, int32_t channel, uint32_t config) {
    return Commit(slot, channel, {W(slot, 14, config)});
}

// The count registers get the low byte, then the count shifted right by 8.
inline Accesses CountsCommit(int32_t slot, int32_t channel, uint32_t high, uint32_t low) {
    return Commit(slot, channel,
                  {W(slot, 8, high & 0xFF), W(slot, 9, high >> 8), W(slot, 10, low & 0xFF),
                   W(slot, 11, low >> 8)});
}

inline Accesses StartCommit(int32_t slot, int32_t channel) {
    return Commit(slot, channel, {W(slot, 15, 0)});
}

inline ulvex_sim_pwm_channel SimChannel(int32_t slot, int32_t channel) {
    ulvex_sim_pwm_channel state{};
    EXPECT_EQ(ulvex_sim_pwm_get_channel(slot, channel, &state), 0);
    return state;
}

inline ulvex_sim_pwm_masks SimMasks(int32_t slot) {
    ulvex_sim_pwm_masks masks{};
    EXPECT_EQ(ulvex_sim_pwm_get_masks(slot, &masks), 0);
    return masks;
}

// The read-back answers the selection for the first commit and 0 for the
// second, so a call's second CommitChannel fails.
inline void FailSecondSelect(int32_t slot, int32_t channel) {
    const uint32_t reads[] = {MaskOf(channel), 0};
    ulvex_sim_queue_reads(slot, 5, reads, 2);
}

} // namespace kov::test::pwm
