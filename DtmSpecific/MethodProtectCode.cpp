// Write protection and the protect code. The user types the code as four
// hexadecimal pairs joined by hyphens (ProtectCode.h); an entry in any other
// form is refused and asked for again. toggle_write_protect sends the code
// with the wanted write protection (command 247); change_protect_code sends
// the code in force and the new one (command 246) and tells the user whether
// the transmitter took it.
//
// The codes are the user's secret: once the command is done they are cleared
// from the parameters that carried them, so they are not kept in the memory
// (nor saved with the data set).
#include "DeviceModel/Parameters/StringParameters.h"
#include "DtmSpecific/MethodSteps.h"
#include "DtmSpecific/Methods.h"
#include "DtmSpecific/ProtectCode.h"
#include "Framework/CatchChain.h"
#include "Framework/ExceptionServices.h"

using namespace kr70::transmitter;

namespace
{
const _bstr_t kCodeVariable(u"code_in_ascii");
const _bstr_t kZeroCode(u"00-00-00-00");

IParameter& CreateCodeVariable(MethodRun& run)
{
    CStringParameter* code = run.Factory().CreateStringParameter(1, kCodeVariable, EAscii, 11);
    code->SetHelp(_bstr_t(u"protect_code_help"));
    code->SetFromEngineeringValue(kZeroCode, run.Result());
    return *code;
}

// Asks until the entry has the protect-code form; a refused entry stays in
// the field for the next prompt.
_bstr_t EnterCode(MethodRun& run, IParameter& code, const char* key)
{
    for (;;)
    {
        run.GetLocalVarValue(MethodRun::Text(key), kCodeVariable);
        const _bstr_t entry = code.GetEngineeringValue();
        if (IsValidProtectCodeText(entry))
            return entry;
        run.PutMessage(MethodRun::Text("Invalid_protect_code_format_message"));
    }
}

// Clears the code parameters when the body ends, by return or by exception.
class ClearCodesOnExit
{
public:
    ClearCodesOnExit(MethodRun& run, std::initializer_list<ULONG> ids) : m_run(run), m_ids(ids) {}
    ~ClearCodesOnExit()
    {
        for (ULONG id : m_ids)
        {
            try
            {
                m_run.SetInt32(id, 0);
            }
            catch (...)
            {
                // The memory lacks the parameter: nothing is kept there either.
            }
        }
    }
    ClearCodesOnExit(const ClearCodesOnExit&) = delete;
    ClearCodesOnExit& operator=(const ClearCodesOnExit&) = delete;

private:
    MethodRun& m_run;
    std::vector<ULONG> m_ids;
};
} // namespace

_bstr_t CMethod_toggle_write_protect::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    IParameter& code = CreateCodeVariable(run);
    ClearCodesOnExit clear(run, {kProtectCode});
    const _bstr_t entry = EnterCode(run, code, "toggle_write_protect_1");
    run.SetInt32(kProtectCode, ProtectCodeTextToValue(entry));
    run.GetDevVarValue(MethodRun::Text("toggle_write_protect_2"), kWriteProtect);
    run.SendCommand(247);
    return result;
}

_bstr_t CMethod_change_protect_code::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    IParameter& code = CreateCodeVariable(run);
    ClearCodesOnExit clear(run, {kOldCustomerCode, kNewCustomerCode, kDummyInteger});
    const _bstr_t oldEntry = EnterCode(run, code, "change_protect_code_1");
    run.SetInt32(kOldCustomerCode, ProtectCodeTextToValue(oldEntry));
    code.SetFromEngineeringValue(kZeroCode, run.Result());
    const _bstr_t newEntry = EnterCode(run, code, "change_protect_code_2");
    run.SetInt32(kNewCustomerCode, ProtectCodeTextToValue(newEntry));

    // A failed exchange does not end the method: it is logged and the user is
    // told that the code was not changed.
    bool accepted = false;
    CBaseException failure;
    try
    {
        accepted = run.Send(246) == 0;
    }
    KR70_CATCH_CAPTURE(failure, u"CMethod_change_protect_code::DoExecute")
    if (failure.IsSet())
        LogExceptionEntry(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());

    // The reply of 246 puts the code the transmitter now holds into
    // old_customer_code; only a taken command counts, whatever the user typed.
    if (accepted && run.GetInt32(kNewCustomerCode) == run.GetInt32(kOldCustomerCode))
        run.PutMessage(MethodRun::Text("protect_code_changed_message"));
    else
        run.PutMessage(MethodRun::Text("protect_code_changing_error_message"));
    return result;
}
