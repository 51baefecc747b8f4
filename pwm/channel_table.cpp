/*
 * Defines the settings record the channel operations share, and the range check SetPWMDutyCount
 * needs before indexing it.
 */
#include "channel_table.h"

#include "status.h"

namespace kov::pwm {

PwmChannelState PwmChannelTable[SLOT_COUNT][CHANNEL_COUNT];

int32_t CheckChannelRange(int32_t slot, int32_t channel) {
    if (slot < 0 || slot >= SLOT_COUNT) {
        return ERR_SLOT;
    }
    if (channel < 0 || channel >= CHANNEL_COUNT) {
        return ERR_CHANNEL;
    }
    return STATUS_OK;
}

} // namespace kov::pwm
