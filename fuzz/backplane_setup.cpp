/*
 * Turns input bytes into calls on the simulated backplane, so equal bytes build the same scene
 * again. StartBackplane gives a known beginning and a first layout; ChangeBackplane then makes one
 * change, picked by a byte. Both take their bytes from the reader in a fixed order, and that order
 * is in effect the input format: adding, dropping or swapping a read changes what a stored input
 * means.
 */
#include "backplane_setup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "axis_config.h"
#include "channel_table.h"
#include "ulvex_sim.h"

namespace kov::fuzz {

namespace {

// Mostly 0 to 7; 8 and -1 now and then, which the simulator refuses.
int32_t SimSlot(InputReader &in) {
    // Byte 0 gives -1, 25 gives 4 and 9 gives 8.
    return static_cast<int32_t>(in.Byte() % 10u) - 1;
}

void QueueReads(InputReader &in) {
    const int32_t slot = SimSlot(in);
    const uint32_t reg = in.RegisterIndex();
    std::array<uint32_t, 4> values{};
    // The count is 1 to 4 and never zero: byte 7 gives 1 + 3 = 4.
    const size_t count = 1u + in.Byte() % values.size();
    for (size_t i = 0; i < count; ++i) {
        values[i] = in.RegisterValue();
    }
    (void)ulvex_sim_queue_reads(slot, reg, values.data(), count);
}

} // namespace

void StartBackplane(InputReader &in) {
    ulvex_sim_reset();
    // The drivers' tables outlive a call; clearing them keeps every input
    // reproducible on its own.
    for (auto &row : kov::pwm::PwmChannelTable) {
        std::fill(std::begin(row), std::end(row), kov::pwm::PwmChannelState{});
    }
    kov::encoder::AxisConfigTable = {};
    for (int32_t slot = 0; slot < ULVEX_SIM_SLOT_COUNT; ++slot) {
        (void)ulvex_sim_place_module(slot, in.Byte() % 3);
    }
    // Only the top bit counts: 0x80 to 0xFF sets a limit, while 0x00 to 0x7F draws nothing more
    // and leaves the limit as it is.
    const uint8_t limit = in.Byte();
    if (limit >= 0x80) {
        ulvex_sim_set_slot_limit(in.Int());
    }
}

void ChangeBackplane(InputReader &in) {
    // Remainders 0 to 8 have their own case; 9 takes the default.
    switch (in.Byte() % 10u) {
    case 0: {
        const int32_t slot = SimSlot(in);
        (void)ulvex_sim_place_module(slot, static_cast<int32_t>(in.Byte() % 4u));
        break;
    }
    case 1: {
        // Slot and register are drawn in statements of their own because C++ does not fix the
        // order in which call arguments are evaluated. Two draws inside one call could consume the
        // bytes in a different order under another compiler.
        const int32_t slot = SimSlot(in);
        const uint32_t reg = in.RegisterIndex();
        (void)ulvex_sim_set_register(slot, reg, in.RegisterValue());
        break;
    }
    case 2:
        QueueReads(in);
        break;
    case 3: {
        const int32_t slot = SimSlot(in);
        (void)ulvex_sim_clear_register(slot, in.RegisterIndex());
        break;
    }
    case 4:
        ulvex_sim_set_slot_limit(in.Int());
        break;
    case 5: {
        const int32_t slot = SimSlot(in);
        (void)ulvex_sim_pwm_fail_select(slot, static_cast<int32_t>(in.Byte() % 5u) - 1);
        break;
    }
    case 6: {
        const int32_t slot = SimSlot(in);
        (void)ulvex_sim_pwm_set_inputs(slot, in.Byte());
        break;
    }
    case 7: {
        const int32_t slot = SimSlot(in);
        // Gives 0 to 3, one past the highest axis the trace checks accept.
        const int32_t axis = static_cast<int32_t>(in.Byte() % 4u);
        (void)ulvex_sim_encoder_set_counter(slot, axis, in.Word());
        break;
    }
    case 8: {
        const int32_t slot = SimSlot(in);
        const int32_t axis = static_cast<int32_t>(in.Byte() % 4u);
        (void)ulvex_sim_encoder_set_lines(slot, axis, static_cast<uint8_t>(in.Byte() & 0x0Fu));
        break;
    }
    default: {
        const int32_t slot = SimSlot(in);
        (void)ulvex_sim_set_firmware_version(slot, in.Byte());
        break;
    }
    }
    // Only export calls are checked; the simulator's own traffic (none
    // today) must not count against them.
    ulvex_sim_trace_clear();
}

} // namespace kov::fuzz
