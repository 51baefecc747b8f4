// The exports as benchmark cases: each call with fixed arguments that take
// its main path against the null port layer, and its floor.
#pragma once

#include <cstddef>
#include <span>

namespace kov::bench {

struct ExportCase {
    const char *name;
    void (*call)();
    void (*floor)();
    size_t portCalls;
};

std::span<const ExportCase> ExportCases();

} // namespace kov::bench
