#include <gtest/gtest.h>

#include "axis_config.h"

namespace kov::encoder {
namespace {

// Nothing in this program sets or reads an axis through the exports, so the
// table is as the library was loaded.
TEST(AxisConfigTableTest, EveryEntryIsZeroAtLoad) {
    for (const AxisConfig &entry : AxisConfigTable) {
        EXPECT_EQ(entry.mode, 0);
        EXPECT_EQ(entry.xorInvert, 0);
    }
    EXPECT_EQ(AxisConfigTable.size(), 24u);
}

} // namespace
} // namespace kov::encoder
