// The whole state of the simulated backplane as text, and back: what a
// session file holds between the processes of one simulated session.
//
// The text is line-based, one record a line, "name value...", numbers in
// decimal; its first line names the format and its version. Everything the
// modules hold and do is in it: the clock, the slot limit, each slot's
// module with its registers, latched channels, masks, running outputs and
// burst progress, input and trigger levels, each axis's counter, latch,
// configuration, driven and stuck lines and the move in progress, and each
// slot's scripted reads and faults. Not in it: the trace, and the waveform
// and trace files, which belong to one process.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "backplane.h"

namespace ulvex::sim {

inline constexpr std::string_view SESSION_FORMAT = "ulvex-sim-session";
// 2: a PWM module's reading of a count pair of 0 joined its record.
inline constexpr uint32_t SESSION_VERSION = 2;
// A sound file is far smaller; a longer one is not read.
inline constexpr std::size_t SESSION_MAX_SIZE = std::size_t{16} * 1024 * 1024;

std::string SaveState(const Backplane &backplane);

// A saved state read back and checked whole, not yet applied.
struct SavedState {
    uint64_t clock = 0;
    int32_t slotLimit = DEFAULT_SLOT_LIMIT;
    std::array<std::unique_ptr<Module>, SLOT_COUNT> modules;
    std::array<std::map<uint32_t, ScriptedRead>, SLOT_COUNT> scripted;

    // enum ulvex_sim_module of what slot holds.
    int32_t KindAt(int32_t slot) const;
};

// Reads text into state. On a fault: false, with the fault and its line in
// words in error.
bool ParseState(std::string_view text, SavedState &state, std::string &error);

// Empties backplane (as Reset does) and lays it out as state says; state's
// modules move into it.
void ApplyState(Backplane &backplane, SavedState &state);

} // namespace ulvex::sim
