// The transmitter's 17 device methods: one class per method of the device
// description, each a HART method whose body (DoExecute) is a fixed sequence
// of method pages, HART commands and parameter writes. The classes carry no
// state of their own; everything that belongs to a run lives in the method
// runtime. CMethodInitializer creates them and hands them to the method store.
//
// Bodies: MethodZeroSpanReset.cpp (zero, span, resets), MethodSensorTrim.cpp
// (sensor trims, leave_trim_mode, return_to_normal), MethodAnalogOutput.cpp
// (loop test, DAC trim, leave_fixed_current_mode), MethodProtectCode.cpp
// (write protection, protect code), MethodParameterActions.cpp (the two
// parameter actions).
//
// Lives on: created on the thread that initializes the device model; the
// bodies run on the DTM worker thread, one run at a time.
#pragma once

#include "DeviceModel/Methods/HARTMethodBase.h"

#define KR70_TRANSMITTER_METHOD(name)                                                                                  \
    class CMethod_##name : public CHARTMethodBase                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        CMethod_##name(CHARTMethodEnvironment* environment, ULONG id, const _bstr_t& methodName,                       \
                       const _bstr_t& label)                                                                           \
            : CHARTMethodBase(environment, id, methodName, label, _bstr_t(u""), false)                                 \
        {                                                                                                              \
        }                                                                                                              \
        ~CMethod_##name() override = default;                                                                          \
        _bstr_t DoExecute(IMethod* callingMethod) override;                                                           \
    };

KR70_TRANSMITTER_METHOD(m_wrd_SSMod_H)
KR70_TRANSMITTER_METHOD(menu_span)
KR70_TRANSMITTER_METHOD(menu_zero)
KR70_TRANSMITTER_METHOD(reset_device_flag)
KR70_TRANSMITTER_METHOD(reset_device)
KR70_TRANSMITTER_METHOD(m_set_pv_zero)
KR70_TRANSMITTER_METHOD(leave_trim_mode)
KR70_TRANSMITTER_METHOD(return_to_normal)
KR70_TRANSMITTER_METHOD(sensor_a_lower_sensor_trim)
KR70_TRANSMITTER_METHOD(sensor_a_upper_sensor_trim)
KR70_TRANSMITTER_METHOD(reset_factory_trim_method)
KR70_TRANSMITTER_METHOD(toggle_write_protect)
KR70_TRANSMITTER_METHOD(change_protect_code)
KR70_TRANSMITTER_METHOD(user_loop_test)
KR70_TRANSMITTER_METHOD(transmitter_dac_trim)
KR70_TRANSMITTER_METHOD(leave_fixed_current_mode)
KR70_TRANSMITTER_METHOD(long_tag_pre_write)

#undef KR70_TRANSMITTER_METHOD
