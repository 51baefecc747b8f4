#include "commit_channel.h"

#include "module_check.h"
#include "port_io.h"
#include "pwm_registers.h"

namespace kov::pwm {

namespace {

// The register keeps the low 8 bits of what it is handed: the shifted count
// goes out whole, and a count of 65,536 leaves the pair holding 0x0000.
void WriteCountPair(int32_t slot, const CountRegisters &pair, uint32_t count) {
    WriteRegister(slot, pair.low, count & COUNT_LOW_BYTE_MASK);
    WriteRegister(slot, pair.high, count >> COUNT_HIGH_BYTE_SHIFT);
}

// Each field is shifted as a whole byte and nothing is masked to its own
// bits: an enable of 2 lands on the count-mode bit, a prescaler above 7
// spills into bit 3 and up, and bits beyond bit 7 are lost.
uint8_t ConfigByte(const PwmChannelState &state) {
    return static_cast<uint8_t>((state.countMode << CONFIG_COUNT_MODE_SHIFT) |
                                (state.enable << CONFIG_ENABLE_SHIFT) | state.prescaler);
}

void WriteGroup(int32_t slot, const PwmChannelState &state, CommitKind kind) {
    switch (kind) {
    case COMMIT_COUNTS:
        WriteCountPair(slot, HIGH_COUNT_REGISTERS, state.highCount);
        WriteCountPair(slot, LOW_COUNT_REGISTERS, state.lowCount);
        break;
    case COMMIT_BURST:
        // A count of 0 leaves the high register as it was, so the module is
        // left holding its old high byte and 1.
        if (state.burstCount == 0) {
            WriteRegister(slot, BURST_COUNT_REGISTERS.low, ZERO_BURST_LOW_BYTE);
        } else {
            WriteCountPair(slot, BURST_COUNT_REGISTERS, state.burstCount);
        }
        break;
    case COMMIT_CONFIG:
        WriteRegister(slot, REG_CONFIG, ConfigByte(state));
        break;
    case COMMIT_START:
        WriteRegister(slot, REG_START, START_COMMAND);
        break;
    }
}

} // namespace

int32_t CommitChannel(int32_t slot, int32_t channel, const PwmChannelState &state,
                      CommitKind kind) {
    // Most callers have just run this check; it runs again all the same.
    // SetPWMDutyCount has none of its own before it stores and relies on
    // this one, and the read of register 0 that opens every commit belongs
    // to the bus sequence each export keeps access for access (one
    // SetPWMDuty reads it three times).
    const int32_t status = CheckPwmModule(slot, channel);
    if (status != STATUS_OK) {
        return status;
    }
    // A group written under an unconfirmed selection would reach another
    // channel, so the module must echo the mask first. No second attempt.
    const uint8_t mask = SetMaskOf(channel);
    WriteRegister(slot, REG_CHANNEL_SELECT, mask);
    if (ReadRegister(slot, REG_SELECT_READBACK) != mask) {
        return ERR_CHANNEL_SELECT;
    }
    WriteGroup(slot, state, kind);
    return STATUS_OK;
}

} // namespace kov::pwm
