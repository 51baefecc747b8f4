/*
 * Expected port accesses and recorded ones are brought to the same form here, so that a test can
 * compare them by value. R, W and L build the expected entries, while Trace copies the simulator's
 * record out one access at a time. TraceIs joins the two: it takes a copy, empties the record and
 * then compares, so the next check starts with the accesses made after it.
 */
#include "sim_trace.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace kov::test {

std::ostream &operator<<(std::ostream &out, const Access &access) {
    // std::hex stays set on a stream, so the caller's flags are kept here and put back before
    // returning; otherwise later numbers would print in hexadecimal.
    const std::ios_base::fmtflags flags = out.flags();
    switch (access.kind) {
    case ULVEX_SIM_READ:
        out << "read  0x" << std::hex << access.address << " -> 0x" << access.value;
        break;
    case ULVEX_SIM_WRITE:
        out << "write 0x" << std::hex << access.address << " <- 0x" << access.value;
        break;
    case ULVEX_SIM_SLOT_LIMIT:
        out << "slot-limit query -> " << static_cast<int32_t>(access.value);
        break;
    default:
        out << "access of unknown kind " << access.kind;
    }
    out.flags(flags);
    return out;
}

uint32_t Address(int32_t slot, uint32_t reg) {
    return ULVEX_SIM_SLOT_BASE + ULVEX_SIM_SLOT_SPAN * static_cast<uint32_t>(slot) + reg;
}

Access R(int32_t slot, uint32_t reg, uint32_t value) {
    return {ULVEX_SIM_READ, Address(slot, reg), value};
}

Access W(int32_t slot, uint32_t reg, uint32_t value) {
    return {ULVEX_SIM_WRITE, Address(slot, reg), value};
}

Access L(int32_t result) {
    // Equality compares the address too, so a slot-limit entry matches only with address 0. A
    // negative result wraps, -1 to 0xFFFFFFFF, and operator<< casts it back for printing.
    return {ULVEX_SIM_SLOT_LIMIT, 0, static_cast<uint32_t>(result)};
}

std::vector<Access> Trace() {
    std::vector<Access> accesses(ulvex_sim_trace_size());
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        ulvex_sim_access raw{};
        ulvex_sim_trace_get(i, &raw);
        accesses[i] = {raw.kind, raw.address, raw.value};
    }
    return accesses;
}

void ClearTrace() {
    ulvex_sim_trace_clear();
}

::testing::AssertionResult TraceIs(const std::vector<Access> &expected) {
    const std::vector<Access> actual = Trace();
    // Cleared before the comparison, because a mismatch returns early and would otherwise leave
    // its accesses to the next check.
    ClearTrace();
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(actual[i] == expected[i])) {
            return ::testing::AssertionFailure()
                   << "access " << i << " is " << actual[i] << ", expected " << expected[i];
        }
    }
    if (actual.size() > expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() - expected.size()
               << " access(es) too many, the first: " << actual[common];
    }
    if (actual.size() < expected.size()) {
        return ::testing::AssertionFailure()
               << expected.size() - actual.size()
               << " access(es) missing, the first: " << expected[common];
    }
    return ::testing::AssertionSuccess();
}

} // namespace kov::test
