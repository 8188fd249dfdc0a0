/*
 * Adapts one running method to the calls its body makes. Pages and commands are forwarded to the
 * method's HART built-in library, while parameter access goes from the device memory through an id
 * lookup to the value wrapper. Two memories are involved: the factory creates variables in the
 * run's local memory, where pages find them by name, and the typed getters and setters work by id
 * on the device memory. Abort methods are looked up by id in the environment's method store.
 */
#include "DtmSpecific/MethodSteps.h"

#include "DeviceModel/Methods/BuiltInExceptions.h"
#include "DeviceModel/Methods/BuiltInLibraryBase.h"
#include "DeviceModel/Methods/HARTMethodBase.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "Framework/DeviceModelLogger.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Methods/MethodStore.h"
#include "DeviceModel/Parameters/MethodVariableVM.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Framework/LanguageSupport.h"

#include <stdexcept>
#include <string>

namespace kr70::transmitter
{

namespace
{
IVirtualMemory* LocalMemory(CHARTMethodBase& method)
{
    return method.GetLocalVariables();
}
} // namespace

// `result` is held by reference, so a body declares it before the run and returns that same
// variable; whatever is written through Result() is therefore what the body returns.
MethodRun::MethodRun(CHARTMethodBase& method, IMethod* /*callingMethod*/, _bstr_t& result)
    : m_method(method), m_result(result), m_factory(LocalMemory(method), nullptr)
{
    // The runtime has stored the calling method before the body starts.
    m_result = _bstr_t(u"");
}

_bstr_t MethodRun::Text(const char* key)
{
    return GetText(_bstr_t(key));
}

_bstr_t MethodRun::DictionaryText(const char* key)
{
    _bstr_t text;
    // The text comes back through the second argument and the call's own result is dropped, so a
    // lookup that fills in nothing yields an empty text.
    m_method.GetHARTBuiltInLibrary()->get_dictionary_string(_bstr_t(key), text, kDictionaryTextLength);
    return text;
}

void MethodRun::Acknowledge(const _bstr_t& message, const std::vector<ULONG>& ids)
{
    m_method.GetHARTBuiltInLibrary()->acknowledge(message, ids);
}

void MethodRun::PutMessage(const _bstr_t& message, const std::vector<ULONG>& ids)
{
    m_method.GetHARTBuiltInLibrary()->put_message(message, ids);
}

void MethodRun::DisplayDynamics(const _bstr_t& message, const std::vector<ULONG>& ids)
{
    m_method.GetHARTBuiltInLibrary()->display_dynamics(message, ids);
}

void MethodRun::Delay(ULONG seconds, const _bstr_t& message, const std::vector<ULONG>& ids)
{
    m_method.GetHARTBuiltInLibrary()->delay(seconds, message, ids);
}

LONG MethodRun::GetDevVarValue(const _bstr_t& message, ULONG parameterId, const std::vector<ULONG>& ids)
{
    // The library takes the id list before the parameter id, the reverse of this method's own
    // order.
    return m_method.GetHARTBuiltInLibrary()->get_dev_var_value(message, ids, parameterId);
}

LONG MethodRun::GetLocalVarValue(const _bstr_t& message, const _bstr_t& localName, const std::vector<ULONG>& ids)
{
    return m_method.GetHARTBuiltInLibrary()->get_local_var_value(message, ids, localName);
}

LONG MethodRun::SelectFromList(const _bstr_t& message, const _bstr_t& list, const std::vector<ULONG>& ids)
{
    return static_cast<LONG>(m_method.GetHARTBuiltInLibrary()->select_from_list(message, ids, list));
}

BYTE MethodRun::Send(ULONG command)
{
    // Zeroed first so that the byte returned below is defined in any case; callers such as
    // ConfirmAndSend read 0 as success.
    CHARTBuiltInLibrary::StatusBytes status{};
    m_method.GetHARTBuiltInLibrary()->send(CCommandIdentifier(command, 0), &status);
    return status[0];
}

MethodRun::SendOutcome MethodRun::TrySend(ULONG command)
{
    SendOutcome outcome;
    // Only the built-in abort exception becomes an outcome; any other exception still leaves the
    // method body.
    try
    {
        outcome.responseCode = Send(command);
        // Set only after Send has returned. When it throws, responseCode keeps its initial 0,
        // which looks like success, so callers must test `exchanged` first.
        outcome.exchanged = true;
    }
    catch (const CBuiltInAbortException& failure)
    {
        outcome.failure = failure.GetMessage();
    }
    return outcome;
}

bool MethodRun::IsCancelled()
{
    CBuiltInLibraryBase* library = m_method.GetBuiltInLibrary();
    // Without a library the run counts as not cancelled.
    return library != nullptr && library->IsCancelled();
}

void MethodRun::LogError(const _bstr_t& message, const _bstr_t& details)
{
    CHARTMethodEnvironment* environment = m_method.GetEnvironment();
    ICommonServices* services = environment != nullptr ? environment->GetCommonServices() : nullptr;
    // A missing environment, service object or logger drops the entry silently, so logging adds no
    // null failure of its own.
    if (IDeviceModelLogger* logger = services != nullptr ? services->GetLogger() : nullptr)
        logger->Log(0, message, details);
}

void MethodRun::SendCommand(ULONG command)
{
    m_method.GetHARTBuiltInLibrary()->send_command(CCommandIdentifier(command, 0));
}

void MethodRun::ShowResponse(ULONG command, BYTE responseCode)
{
    m_method.GetHARTBuiltInLibrary()->display_response_status(command, responseCode);
}

IVirtualMemory& MethodRun::Memory()
{
    IVirtualMemory* memory = m_method.GetDeviceMemory();
    if (memory == nullptr)
        throw std::runtime_error("The method has no parameter memory");
    return *memory;
}

IParameter& MethodRun::Parameter(ULONG id)
{
    // Every typed getter and setter below passes through this lookup, so an unknown id ends in the
    // exception and not in a null dereference; for id 96 the text is "Parameter 96 is unknown".
    IParameter* parameter = Memory().GetParameter(id);
    if (parameter == nullptr)
        throw std::runtime_error("Parameter " + std::to_string(id) + " is unknown");
    return *parameter;
}

float MethodRun::GetFloat(ULONG id)
{
    return Parameter(id).GetValueWrapper()->GetFloat(kWholeValue);
}

void MethodRun::SetFloat(ULONG id, float value)
{
    // Changes the value in memory only; a body sends the command afterwards, as SensorTrim does
    // with the trim point.
    Parameter(id).GetValueWrapper()->SetFloat(value, kWholeValue);
}

BYTE MethodRun::GetUInt8(ULONG id)
{
    return Parameter(id).GetValueWrapper()->GetUInt8(kWholeValue);
}

void MethodRun::SetUInt8(ULONG id, BYTE value)
{
    Parameter(id).GetValueWrapper()->SetUInt8(value, kWholeValue);
}

LONG MethodRun::GetInt32(ULONG id)
{
    return Parameter(id).GetValueWrapper()->GetInt32(kWholeValue);
}

// ClearCodesOnExit relies on a missing parameter throwing here: it catches that per id and goes on
// to the next code.
void MethodRun::SetInt32(ULONG id, LONG value)
{
    Parameter(id).GetValueWrapper()->SetInt32(value, kWholeValue);
}

void MethodRun::RegisterAbortMethod(ULONG methodId)
{
    // The store has logged an unknown id; there is nothing to register then.
    if (IMethod* method = m_method.GetEnvironment()->GetMethodStore()->GetMethod(methodId))
        m_method.AddAbortMethod(method);
}

void MethodRun::RemoveAbortMethod(ULONG methodId)
{
    // Registration passes the method object, removal its id; an id the store does not know leaves
    // the list unchanged.
    IMethod* method = m_method.GetEnvironment()->GetMethodStore()->GetMethod(methodId);
    if (method != nullptr)
        m_method.RemoveAbortMethod(method->GetId());
}

void MethodRun::Abort()
{
    // Has to leave by exception: the declaration is [[noreturn]], so coming back from this call
    // would be undefined behaviour.
    m_method.method_abort();
}

CHARTBuiltInMasks& MethodRun::Masks()
{
    return *m_method.GetHARTMasks();
}

} // namespace kr70::transmitter
