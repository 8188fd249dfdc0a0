#include "Dtm/CoreImpl/Request.h"

#include "Common/Conversions.h"
#include "Common/StringUtilities.h"
#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/CoreImpl/OnlineActions.h"
#include "Dtm/CoreImpl/OnlineWrites.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"

RequestEnd CWriteRequest::Run(RequestContext& context)
{
    // Not sent (no communication, not the expected device): it ends as
    // refused, in words, and the value shown is the device's again.
    if (!context.online.DeviceReady(uiKind))
        return RequestEnd::Refused;
    // The value sent is the user's, whatever replies or a transfer put there
    // meanwhile; the other values the command carries go as the device holds
    // them; a value the user set after this write was asked for stays held,
    // and is shown again once this write is sent.
    COnlineWrites::Outgoing outgoing = context.writes.Prepare(*this);
    CBaseException failure;
    _bstr_t reason(u"");
    try
    {
        context.writes.Send(*this, std::move(outgoing.others), reason);
    }
    KR70_CATCH_CAPTURE(failure, u"CWriteRequest::Run")
    // A value the device refused: the value shown becomes the device's again,
    // and the read's reply tells what the device holds.
    if (failure.IsSet())
        CReadRequest(uiKind, parameterId, _bstr_t(u"")).Run(context);
    else
        context.writes.Sent(*this);
    if (outgoing.typed != 0)
        context.writes.ShowTyped(parameterId);
    // Audited once the device has accepted a value that changes its own;
    // one it refused is told to the frame once, with its value and the
    // device's reason.
    if (!failure.IsSet() && !outgoing.change.empty())
        context.edits.Audit(outgoing.change);
    else if (failure.IsSet())
        context.dtm.Frame().SignalError(context.writes.NotWrittenText(*this, RequestEnd::Done, reason));
    return RequestEnd::Done;
}

void CWriteRequest::Ended(RequestContext& context, RequestEnd end)
{
    context.writes.End(*this, end);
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
