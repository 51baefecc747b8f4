// The one writer of the per-channel registers 8 to 15. They act on whichever
// channel register 7 selects, so each write is a short sequence: select the
// channel, have the module confirm it, write the group.
#pragma once

#include <cstdint>
#include <type_traits>

#include "channel_table.h"

namespace kov::pwm {

// The register group one CommitChannel call writes.
enum CommitKind : uint8_t {
    COMMIT_COUNTS = 0, // 8, 9, 10, 11: high and low count
    COMMIT_BURST = 1,  // 12 and 13: burst count (12 alone for a count of 0)
    COMMIT_CONFIG = 2, // 14: prescaler, enable and count mode
    COMMIT_START = 3,  // 15: start the channel
};

// Checks the module, selects channel, confirms the selection and writes the
// group from state as it is now. Returns 0, the module check's ERR_SLOT,
// ERR_MODULE_ID or ERR_CHANNEL (nothing written), or ERR_CHANNEL_SELECT
// (only register 7 written). Every call selects afresh; nothing carries over.
int32_t CommitChannel(int32_t slot, int32_t channel, const PwmChannelState &state, CommitKind kind);

// Stores value into field of the channel's entry, then commits kind from
// the entry: the store comes first and stays when the commit fails. slot and
// channel must have passed the module check. Returns CommitChannel's status.
template <typename Field>
int32_t SetAndCommit(int32_t slot, int32_t channel, Field PwmChannelState::*field,
                     std::type_identity_t<Field> value, CommitKind kind) {
    PwmChannelState &entry = ChannelEntry(slot, channel);
    entry.*field = value;
    return CommitChannel(slot, channel, entry, kind);
}

} // namespace kov::pwm
