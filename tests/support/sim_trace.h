// Test support: port accesses as values, a fixture that resets the simulated
// backplane, and a trace comparison that names the first difference.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "ulvex_sim.h"

namespace kov::test {

struct Access {
    int32_t kind;
    uint32_t address;
    uint32_t value;
    bool operator==(const Access &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Access &access);

uint32_t Address(int32_t slot, uint32_t reg);
// A read of register reg of slot that returned value.
Access R(int32_t slot, uint32_t reg, uint32_t value);
// A write of value to register reg of slot.
Access W(int32_t slot, uint32_t reg, uint32_t value);
// A slot-limit query that answered result.
Access L(int32_t result);

std::vector<Access> Trace();
void ClearTrace();

// Compares the whole trace with expected and clears it.
::testing::AssertionResult TraceIs(const std::vector<Access> &expected);

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override { ulvex_sim_reset(); }
    void TearDown() override { ulvex_sim_reset(); }
};

} // namespace kov::test
