#include "Dtm/CoreImpl/Request.h"

#include "Common/Conversions.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Framework/LanguageSupport.h"

#include <algorithm>

RequestEnd CTransferRequest::Run(RequestContext& context)
{
    return context.transfer.HandleTransfer(*this);
}

void CTransferRequest::Accepted(RequestContext& context)
{
    // The upload drops the values typed; the Applies waiting now are
    // superseded when it completes.
    if (m_kind == Kind::Upload)
    {
        if (CEditSession::Batch typed = context.transfer.EditSession().TakeTyped(overtaken))
            taken.push_back(std::move(typed));
    }
    context.transfer.NoteTransfer(InvokeId(), true);
    // Its start names it, as its end will.
    context.transfer.NotifyControls(m_kind == Kind::Upload ? NotifyUploadStarted : NotifyDownloadStarted,
                                   InvokeId().length() > 0 ? InvokeId() : _bstr_t(u""));
}

void CTransferRequest::Ended(RequestContext& context, RequestEnd end)
{
    // A refused transfer was answered FALSE and never told to have started.
    if (end == RequestEnd::Refused)
        return;
    // Whether it gives values back, asked before they go back (the batches
    // are emptied then).
    const bool gaveBack = !started && std::any_of(taken.begin(), taken.end(), [](const CEditSession::Batch& batch) {
        return batch != nullptr && !batch->empty();
    });
    if (!started)
    {
        context.transfer.NoteTransfer(InvokeId(), false);
        context.transfer.EditSession().GiveBack(taken);
    }
    if (end != RequestEnd::Done)
        context.transfer.EndTransfer(*this, end, gaveBack);
}

RequestEnd CApplyRequest::Run(RequestContext& context)
{
    const bool values = std::any_of(m_batches.begin(), m_batches.end(), [](const CEditSession::Batch& batch) {
        return batch != nullptr && !batch->empty();
    });
    if (values && !m_locked)
        m_locked = context.apply.HoldDataSet();
    if (values && !m_locked)
    {
        // A commit nobody could save: the values stay the user's, unapplied.
        context.apply.EditSession().GiveBack(m_batches);
        context.apply.LogApplyNotCommitted();
        return RequestEnd::Done;
    }
    // Committed under the lock: the commit's save request reaches the frame.
    context.apply.EditSession().Commit(m_batches);
    return RequestEnd::Done;
}

void CApplyRequest::Ended(RequestContext& context, RequestEnd end)
{
    // Values that were not committed are the user's again, unapplied.
    if (end == RequestEnd::Dropped || end == RequestEnd::Cancelled)
        context.apply.EditSession().GiveBack(m_batches);
    // The last unlock asks the frame to save what is still unsaved.
    if (m_locked)
        context.apply.ReleaseDataSet();
}

RequestEnd CMethodRequest::Run(RequestContext& context)
{
    // Only a run of the method ends for its caller through the method
    // runner; one the runner would not start (no runner, another method
    // running, a name it does not know: its lookup raises, and the worker
    // logs it) ends at its end here, in words.
    IOperations* operations = context.method.Operations();
    if (operations == nullptr || operations->IsMethodRunning() || operations->GetMethodByName(m_method) == nullptr)
        return RequestEnd::Done;
    m_ran = true;
    operations->ExecuteMethodByName(m_method, m_caller);
    return RequestEnd::Done;
}

void CMethodRequest::Ended(RequestContext& context, RequestEnd end)
{
    // One that ran ended for its caller through the method runner; a refused
    // one was answered FALSE and never started.
    if (end == RequestEnd::Dropped || end == RequestEnd::Cancelled)
        context.method.NotifyControl(m_caller, NotifyMethodEnd,
                                    _bstr_t(end == RequestEnd::Dropped ? kTransferDropped : kMethodCanceled));
    else if (end == RequestEnd::Done && !m_ran)
        context.method.EndMethodNotRun(m_caller, m_method);
}

RequestEnd CWriteRequest::Run(RequestContext& context)
{
    return context.write.HandleWrite(*this);
}

void CWriteRequest::Ended(RequestContext& context, RequestEnd end)
{
    context.write.EndWrite(*this, end);
}

_bstr_t CWriteRequest::NotWrittenText(IParameter* parameter, RequestEnd end) const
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
    return _bstr_t(u"The value '") + text + _bstr_t(u"' of '") + name + _bstr_t(u"' was not written to the device: ") +
           _bstr_t(why) + _bstr_t(u".");
}

RequestEnd CReadRequest::Run(RequestContext& context)
{
    context.read.HandleRead(*this);
    return RequestEnd::Done;
}

void CReadRequest::Ended(RequestContext& context, RequestEnd end)
{
    // A read that will not run gives up its marks: the next read is not
    // dropped as already on its way.
    if (end != RequestEnd::Done)
        context.read.ReleaseReadMarks(parameterId);
}

RequestEnd CPrintRequest::Run(RequestContext& context)
{
    // A print that fails leaves the text empty; the worker logs the failure.
    m_answer->text = context.print.Print(m_functionCall);
    return RequestEnd::Done;
}

RequestEnd CEditActionRequest::Run(RequestContext& context)
{
    context.online.DoEditAction(uiKind, preEdit, listOfControls, parameterId);
    return RequestEnd::Done;
}

void CEditActionRequest::Accepted(RequestContext& context)
{
    context.online.ShowEditActionPage(true);
}

void CEditActionRequest::Ended(RequestContext& context, RequestEnd end)
{
    // One that ran left the page itself; a refused one never showed it.
    if (end != RequestEnd::Done && end != RequestEnd::Refused)
        context.online.ShowEditActionPage(false);
}

RequestEnd CDeviceCheckRequest::Run(RequestContext& context)
{
    m_told = context.online.CheckDevice(uiKind, send, command);
    return RequestEnd::Done;
}

void CDeviceCheckRequest::Ended(RequestContext& context, RequestEnd end)
{
    // A refused start was answered FALSE: the control ends its page itself.
    if (!start || end == RequestEnd::Refused || m_told)
        return;
    context.online.NotifyControl(_bstr_t(kOnlineControlProgId), NotifyConsistencyFinished, _bstr_t(u"canceled"));
}
