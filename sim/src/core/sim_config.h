// The backplane's set-up from a few text settings, so that a program which
// only calls the drivers can still lay the simulated backplane out: from the
// environment variable ULVEX_SIM_CONFIG on first use, or through
// ulvex_sim_load_config. Without settings the default layout holds.
//
// Settings are "key = value", one a line in a file or separated by ';' when
// given inline; they change the default layout:
//   slot<N> = pwm | encoder | empty    slot<N>.firmware = 0..255
//   slot_limit = <int32>               vcd = <path>    trace = <path>
//   session = <path>                   vcd_counts = vector | bits
// Reading them is kept apart from applying them, so that nothing changes
// until every setting has been found sound.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backplane.h"

namespace ulvex::sim {

struct SimConfig {
    // enum ulvex_sim_module for each slot.
    std::array<int32_t, SLOT_COUNT> modules{};
    // Firmware versions given; a module keeps its own default otherwise.
    std::array<std::optional<uint8_t>, SLOT_COUNT> firmware{};
    // PWM modules reading a count pair of 0 as 65,536 counts (zero_pair).
    std::array<bool, SLOT_COUNT> zeroPairFull{};
    int32_t slotLimit = DEFAULT_SLOT_LIMIT;
    // Empty: no file.
    std::string vcdPath;
    // Each count in the waveform file as 32 one-bit signals (vcd_counts = bits).
    bool vcdCountsAsBits = false;
    std::string tracePath;
    // The session file (session.h); empty: no session.
    std::string sessionPath;
    // The slots a setting names; a saved session must hold the same modules there.
    std::array<bool, SLOT_COUNT> slotNamed{};
};

// A PWM module in slot 2, an encoder module in slot 4, slot limit 7, no files.
SimConfig DefaultConfig();

// Limits on what is read, so that a wrong file cannot make the reader run on.
inline constexpr std::size_t CONFIG_MAX_LINE = 1024;
inline constexpr std::size_t CONFIG_MAX_FILE = std::size_t{64} * 1024;

// Settings on top of the default layout. text holds them one a line
// (separator '\n') or inline (';'); where names them in messages, as
// "<where>:<line>", and is the settings file's path when they come from
// one (fromFile), which no output may then be. Each fault found appends one
// message to errors; the result is sound only if none was added.
SimConfig ParseSettings(std::string_view text, char separator, const std::string &where,
                        bool fromFile, std::vector<std::string> &errors);

// What ULVEX_SIM_CONFIG or ulvex_sim_load_config holds: settings if it has
// an '=', else the path of a settings file. Faults as above.
SimConfig ReadConfigSource(const std::string &source, std::vector<std::string> &errors);

// Applies config to backplane: resets it, places the modules, sets firmware
// versions and the slot limit, and starts the files. Files that cannot be
// written are found before anything changes: then false, each one in
// errors, and no file has been created or emptied. With saved, the layout
// is the saved session's (session_state.h) and the files are the
// configuration's.
struct SavedState;
bool ApplyConfig(Backplane &backplane, const SimConfig &config, std::vector<std::string> &errors,
                 SavedState *saved = nullptr);

// Sets backplane up from source (null: ULVEX_SIM_CONFIG, or the default
// layout if it is unset or empty). Faults go to stderr; then false and the
// backplane is as it was.
bool LoadConfig(Backplane &backplane, const char *source);

// Called once, before the backplane's first use: as LoadConfig with null,
// except that faults are not printed but left pending in the backplane
// (Backplane::PendingConfigError), which then stays empty.
bool ApplyStartupConfig(Backplane &backplane);

} // namespace ulvex::sim
