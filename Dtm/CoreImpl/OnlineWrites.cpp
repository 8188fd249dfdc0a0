#include "Dtm/CoreImpl/OnlineWrites.h"

#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/IDTMNotification.h"
#include "Framework/Threading/AutoLock.h"

using CoreParts::Service;

void COnlineWrites::Bind(bool bound)
{
    if (bound && m_model != nullptr)
        m_held.Bind(m_model->GetParameters(), Optimizer());
    else
        m_held.Bind(nullptr, nullptr);
}

CValuesLock* COnlineWrites::ValuesLock() const
{
    IParameters* parameters = Service(m_model, &IDeviceModel::GetParameters);
    return parameters != nullptr ? parameters->ValuesLock() : nullptr;
}

ICommunicationOptimizer* COnlineWrites::Optimizer() const
{
    ICommunication* communication = Service(m_model, &IDeviceModel::GetCommunication);
    return communication != nullptr ? communication->GetCommunicationOptimizer() : nullptr;
}

IParameter* COnlineWrites::OnlineParameter(ULONG parameterId) const
{
    IParameters* parameters = Service(m_model, &IDeviceModel::GetParameters);
    IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
    return memory != nullptr && memory->HasParameter(parameterId) ? memory->GetParameter(parameterId) : nullptr;
}

std::vector<BYTE> COnlineWrites::OnlineBytes(ULONG parameterId) const
{
    IParameter* parameter = OnlineParameter(parameterId);
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    const BYTE* data = wrapper != nullptr ? wrapper->GetData(kWholeValue) : nullptr;
    return data != nullptr ? std::vector<BYTE>(data, data + wrapper->GetSize(kWholeValue)) : std::vector<BYTE>();
}

bool COnlineWrites::HoldForTyping(ULONG parameterId)
{
    ICommunicationOptimizer* optimizer = Optimizer();
    const bool held = optimizer != nullptr && optimizer->HoldValue(parameterId);
    // The online value shown now, as the device's, when the user first sets
    // it (unless noted already and the replies did not show it again since).
    CValuesGuard lock(ValuesLock());
    m_held.NoteDevice(parameterId, OnlineBytes(parameterId), held);
    return held;
}

void COnlineWrites::Typed(ULONG parameterId)
{
    CValuesGuard lock(ValuesLock());
    m_held.NoteTyped(parameterId, OnlineBytes(parameterId));
}

void COnlineWrites::Release(ULONG parameterId)
{
    m_held.Release(parameterId);
    if (ICommunicationOptimizer* optimizer = Optimizer())
        optimizer->ReleaseValue(parameterId);
}

std::unique_ptr<CWriteRequest> COnlineWrites::BeginWrite(LONG uiKind, ULONG parameterId)
{
    if (ICommunicationOptimizer* optimizer = Optimizer())
        optimizer->RemoveReplyParametersOf(parameterId);
    // The write owns the value the user set; the device's value noted waits for it.
    CValuesGuard lock(ValuesLock());
    std::vector<BYTE> value = m_held.BeginWrite(parameterId, OnlineBytes(parameterId));
    return std::make_unique<CWriteRequest>(uiKind, parameterId, std::move(value));
}

std::unique_ptr<CReadRequest> COnlineWrites::BeginRead(LONG uiKind, ULONG parameterId, const _bstr_t& owner)
{
    // Not queued when its values are on their way already (answered as done).
    ICommunicationOptimizer* optimizer = Optimizer();
    if (optimizer != nullptr && !optimizer->ReadCommandBringsNew(parameterId))
        return nullptr;
    // Marked before the worker can take it (a mark set after the read would
    // stay); a read that does not run gives it up.
    if (optimizer != nullptr)
        optimizer->Insert(parameterId);
    return std::make_unique<CReadRequest>(uiKind, parameterId, owner);
}

COnlineWrites::Outgoing COnlineWrites::Prepare(const CWriteRequest& request)
{
    // The write sends the value the user set, whatever replies or a transfer
    // put there meanwhile; its reply and later reads show the device's value
    // again. Its change is from the device's value now, as the last reply
    // told it.
    Outgoing outgoing;
    CValuesGuard lock(ValuesLock());
    const CHeldDeviceValues::Held held = m_held.Get(request.parameterId);
    outgoing.typed = held.typed;
    outgoing.others = m_held.Others(request.parameterId);
    outgoing.change = WriteChange(request.parameterId, held.device, request.value);
    // A value the user set after this write was asked for waits for a write
    // of its own: it stays held.
    if (outgoing.typed == 0)
        Release(request.parameterId);
    return outgoing;
}

void COnlineWrites::Send(const CWriteRequest& request, std::map<ULONG, std::vector<BYTE>> others, _bstr_t& reason)
{
    // The command carries the write's own bytes: a value the user sets while
    // it is on its way changes the memory, never what it sends. A failure is
    // told to the frame once, by the write, with the device's reason.
    if (ICommunication* communication = Service(m_model, &IDeviceModel::GetCommunication))
        communication->HandleCommunicationRequest({.kind = CommunicationRequest::WriteParameter,
                                                   .parameterId = request.parameterId,
                                                   .value = request.value,
                                                   .others = std::move(others),
                                                   .failureReason = &reason});
}

void COnlineWrites::Sent(const CWriteRequest& request)
{
    CValuesGuard lock(ValuesLock());
    m_held.SetDevice(request.parameterId, request.value);
}

void COnlineWrites::ShowTyped(ULONG parameterId)
{
    IParameters* parameters = Service(m_model, &IDeviceModel::GetParameters);
    IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
    if (memory == nullptr)
        return;
    CValuesGuard lock(parameters->ValuesLock());
    const std::vector<BYTE> user = m_held.User(parameterId);
    if (!user.empty() && OnlineBytes(parameterId).size() == user.size())
        memory->SetValue(parameterId, user.data());
}

_bstr_t COnlineWrites::NotWrittenText(const CWriteRequest& request, RequestEnd end, const _bstr_t& reason)
{
    CValuesGuard lock(ValuesLock());
    return request.NotWrittenText(OnlineParameter(request.parameterId), end, reason);
}

void COnlineWrites::End(const CWriteRequest& request, RequestEnd end)
{
    // Sent: its run released the value to the replies already.
    const CHeldDeviceValues::Held held = m_held.EndWrite(request.parameterId, end == RequestEnd::Done);
    const std::vector<BYTE>& device = held.device;
    if (end == RequestEnd::Done)
        return;
    // A value the user set since this write was asked for, or a later write,
    // waits: it stays shown, and held against the replies.
    const bool waits = held.typed != 0 || held.writes > 0;
    IParameters* parameters = Service(m_model, &IDeviceModel::GetParameters);
    _bstr_t words;
    if (IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr)
    {
        CValuesGuard lock(parameters->ValuesLock());
        words = request.NotWrittenText(OnlineParameter(request.parameterId), end, _bstr_t(u""));
        // Only the value this write owned gives way; the controls hear the change.
        if (!waits && !device.empty() && request.value.size() == device.size() &&
            OnlineBytes(request.parameterId) == request.value)
            memory->SetValue(request.parameterId, device.data());
    }
    if (!waits)
        Release(request.parameterId);
    // Not written, in words for the frame, whether its control is open or not.
    if (words.length() > 0)
        m_dtm.Frame().SignalError(words);
}

void COnlineWrites::Read(ULONG parameterId)
{
    if (ICommunication* communication = Service(m_model, &IDeviceModel::GetCommunication))
        communication->HandleCommunicationRequest(
            {.kind = CommunicationRequest::ReadParameter, .parameterId = parameterId});
}

void COnlineWrites::ReleaseReadMarks(ULONG parameterId)
{
    if (ICommunicationOptimizer* optimizer = Optimizer())
    {
        optimizer->RemoveReplyParametersOf(parameterId);
        optimizer->Remove(parameterId);
    }
}

void COnlineWrites::ClearMarks()
{
    if (ICommunicationOptimizer* optimizer = Optimizer())
        optimizer->Clear();
}

void COnlineWrites::FromTheDataSet()
{
    IParameters* parameters = Service(m_model, &IDeviceModel::GetParameters);
    if (parameters == nullptr)
        return;
    CValuesGuard lock(parameters->ValuesLock());
    // The values the user set that wait for their writes show as they are:
    // the transfer brought the device's value for them, as a reply does.
    std::map<ULONG, std::vector<BYTE>> shown;
    for (const ULONG parameterId : m_held.Waiting())
        shown.emplace(parameterId, OnlineBytes(parameterId));
    IVirtualMemory* memory = parameters->GetMemoryById(kMemoryOnline);
    CBinaryBuffer* offline = parameters->GetMemoryById(kMemoryOffline)->GetBuffer(false);
    IParameterBufferAdministration* online = memory->GetBufferAdministration();
    if (offline != nullptr && online != nullptr)
    {
        online->ImportBuffer(*offline);
        online->CommitWholeWorkingCopy();
    }
    // So are the device's values the writes that wait change from.
    m_held.Refresh([this](ULONG parameterId) { return OnlineBytes(parameterId); });
    for (const auto& [parameterId, bytes] : shown)
        if (!bytes.empty() && OnlineBytes(parameterId).size() == bytes.size())
            memory->SetValue(parameterId, bytes.data());
}

void COnlineWrites::ForgetTheUsersValues()
{
    ICommunicationOptimizer* optimizer = Optimizer();
    for (const ULONG parameterId : m_held.Clear())
        if (optimizer != nullptr)
            optimizer->ReleaseValue(parameterId);
    FromTheDataSet();
}

std::vector<CommittedChange> COnlineWrites::WriteChange(ULONG parameterId, const std::vector<BYTE>& before,
                                                       const std::vector<BYTE>& written)
{
    IParameter* parameter = OnlineParameter(parameterId);
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    if (wrapper == nullptr || written.empty() || wrapper->GetSize(kWholeValue) != written.size())
        return {};
    // The value's texts, as the user reads them, through the value itself.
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
