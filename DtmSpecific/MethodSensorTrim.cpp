// The two sensor trims and the abort methods they register: the user applies
// a known pressure, sees the measured value, enters the applied one, which is
// sent as the lower (131) or upper (130) trim point; every non-zero response
// is shown and the attempt starts again from a fresh reading of command 1.
// Cancelling a page after the abort methods are registered runs
// return_to_normal and then leave_trim_mode.
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DtmSpecific/MethodSteps.h"
#include "DtmSpecific/Methods.h"

using namespace kr70::transmitter;

namespace
{
struct TrimKeys
{
    const char* attempt;
    const char* measured;  // edit page of pressureValue (lower) or message page (upper)
    const char* beforeEntry; // null: no such page
    const char* entry;
    const char* done;
    ULONG trimPoint;
    ULONG command;
    bool editMeasured;
};

constexpr TrimKeys kLower{"sensor_a_lower_sensor_trim_2", "sensor_a_lower_sensor_trim_3", "sensor_a_lower_sensor_trim_4",
                          "sensor_a_lower_sensor_trim_5", "sensor_a_lower_sensor_trim_7", kSensorLowerTrimPoint, 131,
                          true};
constexpr TrimKeys kUpper{"sensor_a_upper_sensor_trim_2", "sensor_a_upper_sensor_trim_3", nullptr,
                          "sensor_a_upper_sensor_trim_4", "sensor_a_upper_sensor_trim_6", kSensorUpperTrimPoint, 130,
                          false};

_bstr_t SensorTrim(CHARTMethodBase& method, IMethod* callingMethod, const TrimKeys& keys)
{
    _bstr_t result;
    MethodRun run(method, callingMethod, result);
    CNumericParameter* trimPoint = run.Factory().CreateNumericParameter(1, _bstr_t(u"trim_point"), EFloat);
    trimPoint->SetDisplayFormat(_bstr_t(u"%6.3f"));
    CNumericParameter* rc = run.Factory().CreateNumericParameter(2, _bstr_t(u"rc"), EInt16);
    CNumericParameter* wybor = keys.editMeasured ? run.Factory().CreateNumericParameter(3, _bstr_t(u"wybor"), EInt16) : nullptr;

    run.Acknowledge(run.DictionaryText("remove_loop_from_auto"));
    if (wybor != nullptr)
        wybor->GetValueWrapper()->SetInt16(0, kWholeValue);
    run.RegisterAbortMethod(kMethodReturnToNormal);
    run.Acknowledge(run.DictionaryText("this_will_affect_snsr_cal"));
    run.RegisterAbortMethod(kMethodLeaveTrimMode);

    for (;;)
    {
        run.Acknowledge(MethodRun::Text(keys.attempt));
        run.SendCommand(1);
        if (keys.editMeasured)
            run.GetDevVarValue(MethodRun::Text(keys.measured), kPressureValue);
        else
            run.Acknowledge(MethodRun::Text(keys.measured));
        if (keys.beforeEntry != nullptr)
            run.Acknowledge(MethodRun::Text(keys.beforeEntry));
        trimPoint->GetValueWrapper()->SetFloat(run.GetFloat(kPressureValue), kWholeValue);
        const LONG status = run.GetLocalVarValue(MethodRun::Text(keys.entry), _bstr_t(u"trim_point"));
        rc->GetValueWrapper()->SetInt16(static_cast<SHORT>(status), kWholeValue);
        run.SetFloat(keys.trimPoint, trimPoint->GetValueWrapper()->GetFloat(kWholeValue));
        const BYTE responseCode = run.Send(keys.command);
        if (responseCode == 0)
            break;
        run.ShowResponse(keys.command, responseCode);
    }
    run.Delay(2, MethodRun::Text(keys.done));
    return result;
}
} // namespace

_bstr_t CMethod_sensor_a_lower_sensor_trim::DoExecute(IMethod* callingMethod)
{
    return SensorTrim(*this, callingMethod, kLower);
}

_bstr_t CMethod_sensor_a_upper_sensor_trim::DoExecute(IMethod* callingMethod)
{
    return SensorTrim(*this, callingMethod, kUpper);
}

_bstr_t CMethod_leave_trim_mode::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    run.Acknowledge(MethodRun::Text("leave_trim_mode_1"));
    return result;
}

_bstr_t CMethod_return_to_normal::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    run.Acknowledge(run.DictionaryText("loop_may_be_returned_to_auto"));
    return result;
}
