// Zero, span and reset: confirm the action, send the one command that carries
// it out, then show the command's response or "successful". None of them
// registers an abort method; a cancelled page sends nothing.
#include "DtmSpecific/MethodSteps.h"
#include "DtmSpecific/Methods.h"

using namespace kr70::transmitter;

namespace
{
_bstr_t ConfirmAndSend(CHARTMethodBase& method, IMethod* callingMethod, const char* confirmationKey, ULONG command)
{
    _bstr_t result;
    MethodRun run(method, callingMethod, result);
    run.Acknowledge(MethodRun::Text(confirmationKey));
    const BYTE responseCode = run.Send(command);
    if (responseCode != 0)
        run.ShowResponse(command, responseCode);
    else
        run.DisplayDynamics(MethodRun::Text("successful"));
    return result;
}
} // namespace

_bstr_t CMethod_m_set_pv_zero::DoExecute(IMethod* callingMethod)
{
    return ConfirmAndSend(*this, callingMethod, "m_set_pv_zero_1", 43);
}

_bstr_t CMethod_menu_span::DoExecute(IMethod* callingMethod)
{
    return ConfirmAndSend(*this, callingMethod, "menu_span_1", 36);
}

_bstr_t CMethod_menu_zero::DoExecute(IMethod* callingMethod)
{
    return ConfirmAndSend(*this, callingMethod, "menu_zero_1", 37);
}

_bstr_t CMethod_reset_device::DoExecute(IMethod* callingMethod)
{
    return ConfirmAndSend(*this, callingMethod, "reset_device_1", 42);
}

_bstr_t CMethod_reset_device_flag::DoExecute(IMethod* callingMethod)
{
    return ConfirmAndSend(*this, callingMethod, "reset_device_flag_1", 38);
}

_bstr_t CMethod_reset_factory_trim_method::DoExecute(IMethod* callingMethod)
{
    _bstr_t result;
    MethodRun run(*this, callingMethod, result);
    // The page's own result does not matter: command 138 carries whatever
    // kind_of_trim holds when the page is left.
    run.GetDevVarValue(MethodRun::Text("reset_factory_trim_method_2"), kKindOfTrim);
    run.Acknowledge(MethodRun::Text("reset_factory_trim_method_1"));
    const BYTE responseCode = run.Send(138);
    if (responseCode != 0)
        run.ShowResponse(138, responseCode);
    else
        run.DisplayDynamics(MethodRun::Text("successful"));
    return result;
}
