/*
 * Replays, by direct calls to the SDK entries, the port accesses each export makes with the
 * arguments of its benchmark case, so that an export's time can be set against the bare accesses.
 * The floors are put together from shared sequences: Select opens a PWM channel write and Check is
 * the encoder's module test. Repeated checks stay in, because floor and export are compared access
 * for access.
 */
#include "floors.h"

#include <cstdint>

#include "null_port_values.h"
#include "sdk_imports.h"

namespace kov::bench {

namespace {

// PWM module in slot 0, channel 0; encoder module in slot 1, axis 0.
inline void P(uint32_t reg) {
    (void)_kov_inp(PWM_BASE + reg);
}
inline void PW(uint32_t reg, uint32_t value) {
    (void)_kov_outp(PWM_BASE + reg, value);
}
inline void E(uint32_t reg) {
    (void)_kov_inp(ENCODER_BASE + reg);
}
inline void EW(uint32_t reg, uint32_t value) {
    (void)_kov_outp(ENCODER_BASE + reg, value);
}
inline void Limit() {
    (void)_kov_slot_limit();
}

// A channel commit: module check, select, read-back; the group follows.
inline void Select() {
    P(0);
    PW(7, 1);
    P(5);
}
// The encoder module check.
inline void Check() {
    E(0);
    Limit();
}

} // namespace

// For exports that touch no port: what remains is the cost of the calls around it.
void FloorNone() {}

void FloorPwmInit() {
    P(0);
    PW(0, 0);
}

void FloorPwmFirmwareVersion() {
    P(0);
    P(6);
}

void FloorPwmGetDI() {
    P(0);
    P(1);
}

// Eleven calls: two selections of three, one write to register 14 and four timing bytes.
void FloorPwmTiming() {
    Select();
    PW(14, 0);
    Select();
    // 500 is 0x01F4, sent low byte first, once for each of the two counts.
    PW(8, 0xF4);
    PW(9, 0x01);
    PW(10, 0xF4);
    PW(11, 0x01);
}

void FloorPwmCheckedTiming() {
    P(0);
    FloorPwmTiming();
}

void FloorPwmBurstCount() {
    P(0);
    Select();
    // The case's 300 is 0x012C, low byte first.
    PW(12, 0x2C);
    PW(13, 0x01);
}

void FloorPwmBurstMode() {
    P(0);
    Select();
    PW(12, 1);
    PW(13, 0);
    Select();
    PW(14, 0x18);
}

void FloorPwmStart() {
    P(0);
    Select();
    PW(14, 0x18);
    Select();
    PW(15, 0);
}

void FloorPwmStop() {
    P(0);
    Select();
    PW(14, 0x10);
    Select();
    PW(14, 0x18);
}

void FloorPwmJoinSync() {
    P(0);
    Select();
    PW(14, 0x18);
    P(2);
    PW(2, 1);
}

void FloorPwmGetSync() {
    P(0);
    P(2);
}

void FloorPwmSyncStart() {
    P(0);
    PW(6, 1);
}

void FloorPwmSyncStop() {
    P(0);
    PW(5, 1);
}

void FloorPwmArmTrigger() {
    P(0);
    Select();
    PW(14, 0x18);
    P(3);
    PW(3, 1);
    P(4);
    PW(4, 0);
}

void FloorPwmGetTrigger() {
    P(0);
    P(3);
    P(4);
}

void FloorEncoderInit() {
    Check();
    E(15);
}

// A single read, with neither identification check nor limit query before it.
void FloorEncoderFirmwareVersion() {
    E(16);
}

// Nine calls: three checks of two, then write, read and write of register 1.
void FloorEncoderSetField() {
    Check();
    Check();
    EW(1, 0x03);
    Check();
    E(1);
    EW(1, 0);
}

void FloorEncoderReadControl() {
    Check();
    E(1);
}

void FloorEncoderReset() {
    Check();
    E(1);
    EW(1, 0);
}

void FloorEncoderReadCounter() {
    Check();
    EW(2, 0);
    E(2);
    E(3);
    E(4);
    E(5);
}

} // namespace kov::bench
