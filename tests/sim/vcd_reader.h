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
    // Empty if the file read cleanly (among others: no signal takes two
    // values at one time), else what was wrong first.
    std::string error;
};

VcdFile ReadVcd(const std::string &path);

// The same file seen by signal names below the top scope ("slot2_pwm.out0"),
// with the edge times of 1-bit signals.
class VcdReader {
  public:
    // false when the file cannot be read or is not a clean VCD.
    bool Load(const std::string &path);

    bool Has(const std::string &signal) const { return Find(signal) != nullptr; }
    // (time, value) of every change, the initial dump first; empty if unknown.
    const std::vector<std::pair<uint64_t, uint64_t>> &Changes(const std::string &signal) const;
    // The times at which a 1-bit signal rose (to 1) or fell (to 0), from low
    // before the file: a 1 in the initial dump is a rise.
    std::vector<uint64_t> Rises(const std::string &signal) const { return Edges(signal, 1); }
    std::vector<uint64_t> Falls(const std::string &signal) const { return Edges(signal, 0); }

  private:
    const VcdSignal *Find(const std::string &signal) const;
    std::vector<uint64_t> Edges(const std::string &signal, uint64_t to) const;

    VcdFile file_;
};

} // namespace kov::test
