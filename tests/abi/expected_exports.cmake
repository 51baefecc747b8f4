# The libraries' export lists as their callers know them, independent of the
# .def files the build takes them from. Ordinals run from 1 in this order.
set(kov_Varnel_NAMES
    kov_Varnel_GetDI kov_Varnel_GetFirmwareVersion kov_Varnel_GetHardwareTrigChannel
    kov_Varnel_GetLibDate kov_Varnel_GetLibVersion kov_Varnel_GetSyncChannel kov_Varnel_Init
    kov_Varnel_PWMStart kov_Varnel_PWMStop kov_Varnel_SetBurstCount
    kov_Varnel_SetHardwareTrigChannel kov_Varnel_SetPWMCountMode kov_Varnel_SetPWMDuty
    kov_Varnel_SetPWMDutyCount kov_Varnel_SetPWMDutyDeci kov_Varnel_SetPWMDutyFloat
    kov_Varnel_SetSyncChannel kov_Varnel_SyncStart kov_Varnel_SyncStop)
set(kov_Ostrin_NAMES
    kov_Ostrin_GetFirmwareVersion kov_Ostrin_GetIndex kov_Ostrin_GetLibDate
    kov_Ostrin_GetLibVersion kov_Ostrin_GetLineStatus kov_Ostrin_GetMode kov_Ostrin_GetXOR
    kov_Ostrin_Init kov_Ostrin_Read32BitEncoder kov_Ostrin_ResetEncoder kov_Ostrin_SetMode
    kov_Ostrin_SetXOR)
set(kov_helpers_NAMES
    kov_encoder_mode_name kov_export_status_text kov_plan_duty kov_plan_duty_count
    kov_plan_duty_deci kov_plan_duty_float kov_status_text_of kov_tracker_start
    kov_tracker_update)
# What each takes from the SDK.
set(kov_Varnel_SDK_ENTRIES _kov_inp _kov_outp)
set(kov_Ostrin_SDK_ENTRIES _kov_inp _kov_outp _kov_slot_limit)
