// The floor of each export: the port calls it makes, with the same
// addresses, in the same order, made directly and nothing else.
#pragma once

namespace kov::bench {

void FloorNone();
void FloorPwmInit();
void FloorPwmFirmwareVersion();
void FloorPwmGetDI();
void FloorPwmTiming();        // SetPWMDutyCount
void FloorPwmCheckedTiming(); // SetPWMDuty, ...Deci, ...Float
void FloorPwmBurstCount();
void FloorPwmBurstMode();
void FloorPwmStart();
void FloorPwmStop();
void FloorPwmJoinSync();
void FloorPwmGetSync();
void FloorPwmSyncStart();
void FloorPwmSyncStop();
void FloorPwmArmTrigger();
void FloorPwmGetTrigger();
void FloorEncoderInit();
void FloorEncoderFirmwareVersion();
void FloorEncoderSetField();    // SetMode, SetXOR
void FloorEncoderReadControl(); // GetMode, GetXOR, GetLineStatus, GetIndex
void FloorEncoderReset();
void FloorEncoderReadCounter();

} // namespace kov::bench
