// The analog output: the loop test (fixed currents the user chooses), the DAC
// trim at 4 mA and 20 mA against a reference meter, and
// leave_fixed_current_mode, which takes the output out of fixed current. The
// loop test and the DAC trim keep one abort method registered at a time:
// return_to_normal until the transmitter has accepted a fixed current, then
// leave_fixed_current_mode. Both end by Abort, so the output always goes back
// to normal through the abort method. A command 40 whose exchange failed may
// have been carried out all the same (only its reply was lost, cut, garbled or
// late), so such a failure also hands over to leave_fixed_current_mode; that
// one sends its command 40 again after a failed exchange as after a busy
// device, and says so plainly when the output could not be released. A
// cancel of its count-down skips the wait, never the command 40.
#include "DeviceModel/Methods/BuiltInExceptions.h"
#include "DeviceModel/Methods/HARTMethodBase.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DtmSpecific/MethodSteps.h"
#include "DtmSpecific/Methods.h"

using namespace kr70::transmitter;

namespace
{
// Codes that let the user try again with another value.
bool IsValueOutOfLimits(BYTE responseCode)
{
    return responseCode == 3 || responseCode == 4;
}

[[noreturn]] void FailureExit(MethodRun& run, ULONG command, BYTE responseCode)
{
    run.ShowResponse(command, responseCode);
    run.Delay(2, run.DictionaryText("abort_last_error"));
    run.Abort();
}

// Replaces return_to_normal by leave_fixed_current_mode.
void SwitchToLeaveFixedCurrent(MethodRun& run)
{
    run.RemoveAbortMethod(kMethodReturnToNormal);
    run.RegisterAbortMethod(kMethodLeaveFixedCurrentMode);
}

// Sends command 40 with the current of loopCurrent. When the exchange fails
// the device may hold the current all the same: `onMaybeFixed` makes sure
// that leave_fixed_current_mode is registered before the failure ends the run.
template <typename OnMaybeFixed>
BYTE SendFixedCurrent(MethodRun& run, OnMaybeFixed onMaybeFixed)
{
    try
    {
        return run.Send(40);
    }
    catch (const CBuiltInAbortException&)
    {
        onMaybeFixed();
        throw;
    }
}

// Failed command 40 exchanges after which leave_fixed_current_mode gives up
// when nobody can end its repetitions any more (the run was cancelled).
constexpr int kAttemptsWhenCancelled = 3;

// The last word of leave_fixed_current_mode when the output is not released.
void ReportFixedCurrentNotLeft(MethodRun& run, const _bstr_t& reason)
{
    run.LogError(_bstr_t(u"The output may still be fixed."), reason);
    try
    {
        run.PutMessage(MethodRun::Text("METHOD_FIXED_CURRENT_NOT_LEFT"));
    }
    catch (const cancel_exception&)
    {
        // A cancelled run: the page was sent and ended at once.
    }
}

// One trim point of the DAC trim: the meter reading is entered and sent with
// the command until the transmitter takes it and the user confirms the output.
void TrimPoint(MethodRun& run, CNumericParameter& retry, ULONG command, float current)
{
    do
    {
        run.GetDevVarValue(run.DictionaryText("enter_meter_value"), kLoopCurrent);
        const BYTE responseCode = run.Send(command);
        run.SetFloat(kLoopCurrent, current);
        if (IsValueOutOfLimits(responseCode))
        {
            run.ShowResponse(command, responseCode);
            retry.GetValueWrapper()->SetInt16(1, kWholeValue);
        }
        else if (responseCode == 0)
        {
            const LONG answer = run.SelectFromList(run.DictionaryText("fld_dev_otpt_equal_ref_meter"),
                                                   run.DictionaryText("yes_no"), {kLoopCurrent});
            retry.GetValueWrapper()->SetInt16(static_cast<SHORT>(answer), kWholeValue);
        }
        else
        {
            FailureExit(run, command, responseCode);
        }
    } while (retry.GetValueWrapper()->GetInt16(kWholeValue) != 0);
}
} // namespace

_bstr_t CMethod_user_loop_test::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    CNumericParameter* useAbortMethod = run.Factory().CreateNumericParameter(1, _bstr_t(u"use_abort_method"), EInt16);
    CHARTBuiltInMasks& masks = run.Masks();
    masks.IgnoreAllResponseCodes();
    masks.IgnoreAllDeviceStatus();
    masks.IgnoreAllAdditionalStatusDeviceStatus();
    masks.IgnoreAllAdditionalStatusResponseCodes();
    run.Acknowledge(run.DictionaryText("remove_loop_from_auto"));
    run.RegisterAbortMethod(kMethodReturnToNormal);
    useAbortMethod->GetValueWrapper()->SetInt16(0, kWholeValue);

    for (;;)
    {
        const LONG choice =
            run.SelectFromList(run.DictionaryText("choose_analog_output_level"), run.DictionaryText("choices_4_20_other_end"));
        switch (choice)
        {
        case 0: run.SetFloat(kLoopCurrent, 4.0f); break;
        case 1: run.SetFloat(kLoopCurrent, 20.0f); break;
        case 2: run.GetDevVarValue(run.DictionaryText("loop_output"), kLoopCurrent); break;
        default: run.Abort(); // the end entry
        }
        auto useLeaveFixedCurrent = [&] {
            if (useAbortMethod->GetValueWrapper()->GetInt16(kWholeValue) == 0)
            {
                SwitchToLeaveFixedCurrent(run);
                useAbortMethod->GetValueWrapper()->SetInt16(1, kWholeValue);
            }
        };
        const BYTE responseCode = SendFixedCurrent(run, useLeaveFixedCurrent);
        if (responseCode == 0)
        {
            useLeaveFixedCurrent();
            run.Acknowledge(run.DictionaryText("fld_dev_otpt_fixed"), {kLoopCurrent});
        }
        else if (IsValueOutOfLimits(responseCode))
        {
            run.ShowResponse(40, responseCode);
        }
        else
        {
            FailureExit(run, 40, responseCode);
        }
    }
}

_bstr_t CMethod_transmitter_dac_trim::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    // The id of the generated description: this local variable is -1.
    CNumericParameter* retry = run.Factory().CreateNumericParameter(static_cast<ULONG>(-1), _bstr_t(u"retry"), EInt16);
    CHARTBuiltInMasks& masks = run.Masks();
    masks.IgnoreAllDeviceStatus();
    masks.IgnoreAllResponseCodes();
    masks.IgnoreAllAdditionalStatusDeviceStatus();
    masks.IgnoreAllAdditionalStatusResponseCodes();
    run.Acknowledge(run.DictionaryText("remove_loop_from_auto"));
    run.RegisterAbortMethod(kMethodReturnToNormal);
    run.Acknowledge(run.DictionaryText("connect_reference_meter"));
    run.Acknowledge(run.DictionaryText("setting_fld_dev_4_ma"));

    run.SetFloat(kLoopCurrent, 4.0f);
    BYTE responseCode = SendFixedCurrent(run, [&run] { SwitchToLeaveFixedCurrent(run); });
    if (responseCode != 0)
        FailureExit(run, 40, responseCode);
    SwitchToLeaveFixedCurrent(run);
    TrimPoint(run, *retry, 45, 4.0f);

    run.Acknowledge(run.DictionaryText("setting_fld_dev_20_ma"));
    run.SetFloat(kLoopCurrent, 20.0f);
    responseCode = run.Send(40); // leave_fixed_current_mode is registered already
    if (responseCode != 0)
        FailureExit(run, 40, responseCode);
    TrimPoint(run, *retry, 46, 20.0f);
    // leave_fixed_current_mode takes the output back to normal.
    run.Abort();
}

_bstr_t CMethod_leave_fixed_current_mode::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    run.SetFloat(kLoopCurrent, 0.0f);
    run.Masks().IgnoreAllResponseCodes();
    int failedAttempts = 0;
    bool countDownCancelled = false;
    _bstr_t reason;
    for (;;)
    {
        // The count-down also runs for a cancelled run: it is bounded. A
        // cancel of the count-down only skips its wait: command 40 follows.
        try
        {
            run.Delay(3, run.DictionaryText("return_fld_dev_to_orig_otpt"));
        }
        catch (const cancel_exception&)
        {
            countDownCancelled = true;
        }
        const MethodRun::SendOutcome outcome = run.TrySend(40);
        if (outcome.exchanged && outcome.responseCode == 0)
            break;
        ++failedAttempts;
        reason = outcome.exchanged ? FormatText(MethodRun::Text("METHOD_COMMAND_RESPONSE_CODE"),
                                                {static_cast<LONG>(40), static_cast<LONG>(outcome.responseCode), _bstr_t(u"")})
                                   : outcome.failure;
        // A run that somebody wanted to end (a cancelled run or count-down)
        // ends its repetitions here.
        if ((countDownCancelled || run.IsCancelled()) && failedAttempts >= kAttemptsWhenCancelled)
        {
            ReportFixedCurrentNotLeft(run, reason);
            run.Abort();
        }
        try
        {
            if (outcome.exchanged)
                run.ShowResponse(40, outcome.responseCode);
            else
                run.PutMessage(outcome.failure);
        }
        catch (const cancel_exception&)
        {
            // These pages have no Cancel button: the run was cancelled
            // while they were shown. The next attempt follows all the same.
        }
    }
    run.Acknowledge(run.DictionaryText("loop_may_be_returned_to_auto"));
    return result;
}
