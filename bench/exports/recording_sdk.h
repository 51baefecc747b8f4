// The benchmark's port layer with a record of every call, for the floor check.
#pragma once

#include <cstdint>
#include <vector>

namespace kov::bench {

struct PortCall {
    char kind; // 'R', 'W' or 'L'
    uint32_t address;
    bool operator==(const PortCall &) const = default;
};

std::vector<PortCall> &RecordedCalls();

} // namespace kov::bench
