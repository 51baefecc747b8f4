// Test support: reads a value change dump (IEEE 1364 VCD) back into each
// signal's changes, checking the structure a waveform viewer relies on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kov::test {

struct VcdSignal {
    unsigned width = 0;
    // (time, value) in file order, the $dumpvars values first.
    std::vector<std::pair<uint64_t, uint64_t>> changes;

    // The value at time, from the last change at or before it.
    uint64_t ValueAt(uint64_t time) const;
};

struct VcdFile {
    std::string timescale;
    // By dotted path of scopes and name, e.g. "backplane.slot4_encoder.axis0_count".
    std::map<std::string, VcdSignal> signals;
    // Empty if the file read cleanly, else what was wrong first.
    std::string error;
};

VcdFile ReadVcd(const std::string &path);

} // namespace kov::test
