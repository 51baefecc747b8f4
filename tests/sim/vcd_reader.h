// Reads back a VCD file the simulator wrote: each signal's changes in time
// order, named "<scope>.<name>" below the top scope (e.g. "slot2_pwm.out0").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kov::test {

class VcdReader {
  public:
    // false when the file cannot be read or is not a VCD this reader knows.
    bool Load(const std::string &path);

    bool Has(const std::string &signal) const { return changes_.count(signal) != 0; }
    // (time, value) of every change, the initial dump first.
    const std::vector<std::pair<uint64_t, uint64_t>> &Changes(const std::string &signal) const;
    // The times at which a 1-bit signal rose (to 1) or fell (to 0), leaving
    // out the initial dump.
    std::vector<uint64_t> Rises(const std::string &signal) const { return Edges(signal, 1); }
    std::vector<uint64_t> Falls(const std::string &signal) const { return Edges(signal, 0); }

  private:
    std::vector<uint64_t> Edges(const std::string &signal, uint64_t to) const;

    std::map<std::string, std::vector<std::pair<uint64_t, uint64_t>>> changes_;
};

} // namespace kov::test
