/*
 * Checks the module-level calls: initialisation, firmware version and library identity. Simulated
 * registers supply the inputs, and the access trace shows which of them each call touched.
 * Initialisation identifies the module first, the firmware version is one bare register read, and
 * the library identity touches no hardware at all.
 */
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "encoder_fixture.h"
#include "kov_Ostrin.h"

namespace kov::test {
namespace {

using EncoderInfoTest = EncoderTest;

TEST_F(EncoderInfoTest, InitClearsBitZeroOfRegister15FromASecondRead) {
    struct Case {
        std::vector<uint32_t> reads; // of register 15, in order
        std::vector<Access> after;   // the accesses after the check
    };
    // When bit 0 is set, the value written back comes from the second read: 0x01 then 0x03 gives
    // 0x02, where the first read would give 0x00. Only the low byte is kept, so 0x1FF is written
    // as 0xFE.
    const std::vector<Case> cases = {
        {{0x00}, {R(SLOT, 15, 0x00)}},
        {{0x100}, {R(SLOT, 15, 0x100)}}, // only the low byte is tested
        {{0x81, 0x81}, {R(SLOT, 15, 0x81), R(SLOT, 15, 0x81), W(SLOT, 15, 0x80)}},
        {{0x01, 0x03}, {R(SLOT, 15, 0x01), R(SLOT, 15, 0x03), W(SLOT, 15, 0x02)}},
        {{0x01, 0x01}, {R(SLOT, 15, 0x01), R(SLOT, 15, 0x01), W(SLOT, 15, 0x00)}},
        {{0x1FF, 0x1FF}, {R(SLOT, 15, 0x1FF), R(SLOT, 15, 0x1FF), W(SLOT, 15, 0xFE)}},
    };
    for (const Case &c : cases) {
        // The queued values answer successive reads of register 15, which lets the two reads of
        // one call differ.
        ulvex_sim_queue_reads(SLOT, 15, c.reads.data(), c.reads.size());
        EXPECT_EQ(kov_Ostrin_Init(SLOT), KOV_OSTRIN_OK) << std::hex << c.reads[0];
        std::vector<Access> expected = {IdRead(), LimitQuery()};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_TRUE(TraceIs(expected)) << std::hex << c.reads[0];
        ulvex_sim_clear_register(SLOT, 15);
    }
}

TEST_F(EncoderInfoTest, FirmwareVersionIsReadWithoutAnyCheck) {
    ulvex_sim_place_module(2, ULVEX_SIM_PWM);
    ulvex_sim_set_firmware_version(SLOT, 0x42);
    ulvex_sim_set_slot_limit(0); // not asked
    struct Case {
        int32_t slot;
        int16_t version;
        std::vector<Access> trace;
    };
    const std::vector<Case> cases = {
        {SLOT, 0x42, {R(SLOT, 16, 0x42)}},
        {2, 255, {R(2, 16, 0xFF)}}, // a PWM module: its register 16 still counts
        {6, 255, {R(6, 16, 0xFF)}}, // empty: 0xFF is a version, not a status
        {7, 255, {R(7, 16, 0xFF)}},
        {-1, KOV_OSTRIN_ERR_SLOT, {}},
        {8, KOV_OSTRIN_ERR_SLOT, {}},
        {INT_MIN, KOV_OSTRIN_ERR_SLOT, {}},
    };
    for (const Case &c : cases) {
        const int16_t version = kov_Ostrin_GetFirmwareVersion(c.slot);
        EXPECT_EQ(version, c.version) << c.slot;
        EXPECT_TRUE(TraceIs(c.trace)) << c.slot;
    }
    // The version is the register's low byte: 0x1A7 gives 0xA7. Versions therefore span 0 to 255
    // and cannot collide with the negative slot error, which is 0xFFFE when seen as 16 unsigned
    // bits.
    ulvex_sim_set_register(SLOT, 16, 0x1A7);
    EXPECT_EQ(kov_Ostrin_GetFirmwareVersion(SLOT), 0xA7);
    EXPECT_EQ(static_cast<uint16_t>(kov_Ostrin_GetFirmwareVersion(8)), 0xFFFE);
}

TEST_F(EncoderInfoTest, LibraryIdentityNeedsNoModule) {
    ulvex_sim_place_module(SLOT, ULVEX_SIM_EMPTY);
    EXPECT_EQ(kov_Ostrin_GetLibVersion(), 0x1006);

    std::array<char, 16> date;
    date.fill('#');
    kov_Ostrin_GetLibDate(date.data());
    // The date takes 11 characters and a terminator, so the last 4 of the 16 bytes must still hold
    // the fill character.
    EXPECT_EQ(std::memcmp(date.data(), "Sep 16 2009\0####", date.size()), 0);
    kov_Ostrin_GetLibDate(nullptr);
    EXPECT_TRUE(TraceIs({}));
}

} // namespace
} // namespace kov::test
