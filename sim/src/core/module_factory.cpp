/*
 * Maps a module kind to its model, its identity, its firmware register and the read bits that a
 * replay can compare. The functions keep no state, and each has a fallback for kinds it does not
 * know: null, ULVEX_SIM_EMPTY, -1 or no bits.
 */
#include "module_factory.h"

#include "encoder_module.h"
#include "encoder_register_map.h"
#include "pwm_module.h"
#include "pwm_register_map.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

std::unique_ptr<Module> MakeModule(int32_t kind) {
    switch (kind) {
    case ULVEX_SIM_PWM:
        return std::make_unique<PwmModule>();
    case ULVEX_SIM_ENCODER:
        return std::make_unique<EncoderModule>();
    default:
        return nullptr;
    }
}

int32_t KindOfIdentity(uint32_t identity) {
    // Only the low byte counts, so 0x1FF is matched as 0xFF.
    switch (identity & 0xFFu) {
    case pwm_map::MODULE_ID:
        return ULVEX_SIM_PWM;
    case encoder_map::MODULE_ID:
        return ULVEX_SIM_ENCODER;
    default:
        return ULVEX_SIM_EMPTY;
    }
}

int32_t FirmwareRegister(int32_t kind) {
    switch (kind) {
    case ULVEX_SIM_PWM:
        return static_cast<int32_t>(pwm_map::REG_FIRMWARE);
    case ULVEX_SIM_ENCODER:
        return static_cast<int32_t>(encoder_map::REG_FIRMWARE);
    default:
        // Register 0 is a real register, so 0 could not mean none.
        return -1;
    }
}

uint8_t DeterminedBits(int32_t kind, uint32_t reg) {
    constexpr uint8_t ALL = 0xFF;
    if (kind == ULVEX_SIM_PWM) {
        using namespace pwm_map;
        switch (reg) {
        case REG_ID:
        case REG_SYNC_GROUP:
        case REG_TRIGGER_MODE1:
        case REG_TRIGGER_MODE2:
        case REG_SELECT_READBACK:
        case REG_FIRMWARE:
            return ALL;
        default:
            return 0; // the inputs, and registers with nothing to report
        }
    }
    if (kind == ULVEX_SIM_ENCODER) {
        using namespace encoder_map;
        if (reg == REG_ID || reg == REG_FIRMWARE) {
            return ALL;
        }
        // The lower bound is tested before the subtraction, which would wrap for a smaller
        // unsigned reg; the remainder then picks the control register in each axis's block.
        const bool control = reg >= FIRST_AXIS_REGISTER &&
                             reg < FIRST_AXIS_REGISTER + AXIS_COUNT * REGISTERS_PER_AXIS &&
                             (reg - FIRST_AXIS_REGISTER) % REGISTERS_PER_AXIS == CONTROL_OFFSET;
        // The mode and XOR bits as written; the lines and counts are the world's.
        return control ? CONFIG_BITS : 0;
    }
    // An empty slot or unknown kind promises no bits, so nothing is compared.
    return 0;
}

} // namespace ulvex::sim
