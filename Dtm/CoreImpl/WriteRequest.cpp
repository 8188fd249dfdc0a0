#include "Dtm/CoreImpl/Request.h"

#include "Common/Conversions.h"
#include "Common/StringUtilities.h"
#include "Dtm/CoreImpl/HeldDeviceValues.h"
#include "Dtm/CoreImpl/IChangeAudit.h"
#include "Dtm/CoreImpl/IDeviceIdentity.h"
#include "Dtm/CoreImpl/OnlineMemory.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"

#include <map>

namespace
{
// The write's value is released to the device's replies again; the device's
// value noted goes once no write waits for it.
void Release(const WriteContext& context, ULONG parameterId)
{
    context.held.Release(parameterId);
    if (ICommunicationOptimizer* optimizer = context.memory.Optimizer())
        optimizer->ReleaseValue(parameterId);
}

// The audited change of a write, from the device's value `before` to the
// value written, in the value's texts as the user reads them (read through
// the value itself; under the values' lock).
std::vector<CommittedChange> WriteChange(const COnlineMemory& memory, ULONG parameterId,
                                         const std::vector<BYTE>& before, const std::vector<BYTE>& written)
{
    IParameter* parameter = memory.Parameter(parameterId);
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    if (wrapper == nullptr || written.empty() || wrapper->GetSize(kWholeValue) != written.size())
        return {};
    _bstr_t from(u"");
    if (before.size() == written.size())
    {
        wrapper->SetData(before.data(), kWholeValue);
        from = parameter->GetEngineeringValue();
    }
    wrapper->SetData(written.data(), kWholeValue);
    const _bstr_t to = parameter->GetEngineeringValue();
    if (before.size() != written.size() || from == to)
        return {};
    return {{parameter->GetName(), from, to}};
}
} // namespace

RequestEnd CWriteRequest::Run()
{
    // Not sent (no communication, not the expected device): it ends as
    // refused, in words, and the value shown is the device's again.
    if (!m_context.device.DeviceReady(uiKind))
        return RequestEnd::Refused;
    const COnlineMemory& memory = m_context.memory;
    // The value sent is the user's, whatever replies or a transfer put there
    // meanwhile; the other values the command carries go as the device holds
    // them; its change is from the device's value now, as the last reply
    // told it. A value the user set after this write was asked for waits for
    // a write of its own: it stays held, and is shown again once this write
    // is sent.
    std::vector<CommittedChange> change;
    std::map<ULONG, std::vector<BYTE>> others;
    std::vector<BYTE> before;
    unsigned typed = 0;
    {
        CValuesGuard lock(memory.ValuesLock());
        const CHeldDeviceValues::Held held = m_context.held.Get(parameterId);
        typed = held.typed;
        before = held.device;
        others = m_context.held.Others(parameterId);
        change = WriteChange(memory, parameterId, before, value);
        if (typed == 0)
            Release(m_context, parameterId);
    }
    // The command carries the write's own bytes: a value the user sets while
    // it is on its way changes the memory, never what it sends.
    CBaseException failure;
    _bstr_t reason(u"");
    try
    {
        if (ICommunication* communication = memory.Communication())
            communication->HandleCommunicationRequest({.kind = CommunicationRequest::WriteParameter,
                                                       .parameterId = parameterId,
                                                       .value = value,
                                                       .others = std::move(others),
                                                       .failureReason = &reason});
    }
    KR70_CATCH_CAPTURE(failure, u"CWriteRequest::Run")
    // A value the device refused: the value shown becomes the device's again,
    // and the read's reply tells what the device holds. One it accepted: its
    // echo told the writes that wait what the device took (which may be the
    // nearest value it can hold, not the one sent).
    if (failure.IsSet())
        CReadRequest(uiKind, parameterId, _bstr_t(u""), m_context.read).Run();
    else
    {
        // Audited as the device took it, when its echo tells another value.
        CValuesGuard lock(memory.ValuesLock());
        const std::vector<BYTE> took = m_context.held.Get(parameterId).device;
        if (!took.empty() && took != value && took != before)
            change = WriteChange(memory, parameterId, before, took);
    }
    // After a write that a value typed later overtook: the user's last value shows again.
    if (typed != 0 && memory.Exists())
    {
        CValuesGuard lock(memory.ValuesLock());
        const std::vector<BYTE> user = m_context.held.User(parameterId);
        if (!user.empty() && memory.Bytes(parameterId).size() == user.size())
            memory.SetValue(parameterId, user);
    }
    // Audited once the device has accepted a value that changes its own;
    // one it refused is told to the frame once, with its value and the
    // device's reason.
    if (!failure.IsSet() && !change.empty())
        m_context.audit.Audit(change);
    else if (failure.IsSet())
    {
        _bstr_t words;
        {
            CValuesGuard lock(memory.ValuesLock());
            words = NotWrittenText(memory.Parameter(parameterId), RequestEnd::Done, reason);
        }
        m_context.frame.SignalError(words);
    }
    return RequestEnd::Done;
}

void CWriteRequest::Ended(RequestEnd end)
{
    // Sent: its run released the value to the replies already.
    const CHeldDeviceValues::Held held = m_context.held.EndWrite(parameterId, end == RequestEnd::Done);
    const std::vector<BYTE>& device = held.device;
    if (end == RequestEnd::Done)
        return;
    // A value the user set since this write was asked for, or a later write,
    // waits: it stays shown, and held against the replies.
    const bool waits = held.typed != 0 || held.writes > 0;
    const COnlineMemory& memory = m_context.memory;
    _bstr_t words;
    if (memory.Exists())
    {
        CValuesGuard lock(memory.ValuesLock());
        words = NotWrittenText(memory.Parameter(parameterId), end, _bstr_t(u""));
        // Only the value this write owned gives way; the controls hear the change.
        if (!waits && !device.empty() && value.size() == device.size() && memory.Bytes(parameterId) == value)
            memory.SetValue(parameterId, device);
    }
    if (!waits)
        Release(m_context, parameterId);
    // Not written, in words for the frame, whether its control is open or not.
    if (words.length() > 0)
        m_context.frame.SignalError(words);
}

_bstr_t CWriteRequest::NotWrittenText(IParameter* parameter, RequestEnd end, const _bstr_t& reason) const
{
    _bstr_t name = _bstr_t(u"parameter ") + CConversions::to_string(static_cast<unsigned int>(parameterId));
    _bstr_t text(u"?");
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    if (parameter != nullptr)
    {
        const _bstr_t label = GetText(parameter->GetLabel());
        name = label.length() > 0 ? label : parameter->GetName();
    }
    if (wrapper != nullptr && wrapper->GetSize(kWholeValue) == value.size() && !value.empty())
    {
        // Read through the value itself, then the value as it was.
        const BYTE* data = wrapper->GetData(kWholeValue);
        const std::vector<BYTE> shown(data, data + value.size());
        wrapper->SetData(value.data(), kWholeValue);
        text = parameter->GetEngineeringValue();
        wrapper->SetData(shown.data(), kWholeValue);
    }
    const WCHAR* why = end == RequestEnd::Done        ? u"the device refused it"
                       : end == RequestEnd::Refused   ? u"it was refused (no communication, not the expected device, "
                                                        u"or the DTM took no more requests)"
                       : end == RequestEnd::Cancelled ? u"it was cancelled"
                                                      : u"it was dropped (the communication was released, or the "
                                                        u"waiting writes were removed)";
    // The device's own reason, when it gave one.
    const _bstr_t told = CStringUtilities::Trim(reason);
    const _bstr_t because = end == RequestEnd::Done && told.length() > 0 ? _bstr_t(u" (") + told + _bstr_t(u")")
                                                                        : _bstr_t(u"");
    return _bstr_t(u"The value '") + text + _bstr_t(u"' of '") + name + _bstr_t(u"' was not written to the device: ") +
           _bstr_t(why) + because + _bstr_t(u".");
}
