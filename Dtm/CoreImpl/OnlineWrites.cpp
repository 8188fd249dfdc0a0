#include "Dtm/CoreImpl/OnlineWrites.h"

#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/HeldDeviceValues.h"
#include "Dtm/CoreImpl/OnlineMemory.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"

#include <map>
#include <vector>

void COnlineWrites::Bind(bool bound)
{
    if (bound)
        m_held.Bind(m_parameters.Get(), m_memory.Optimizer());
    else
        m_held.Bind(nullptr, nullptr);
}

CValuesLock* COnlineWrites::ValuesLock() const
{
    return m_memory.ValuesLock();
}

bool COnlineWrites::HoldForTyping(ULONG parameterId)
{
    ICommunicationOptimizer* optimizer = m_memory.Optimizer();
    const bool held = optimizer != nullptr && optimizer->HoldValue(parameterId);
    // The online value shown now, as the device's, when the user first sets
    // it (unless noted already and the replies did not show it again since).
    CValuesGuard lock(m_memory.ValuesLock());
    m_held.NoteDevice(parameterId, m_memory.Bytes(parameterId), held);
    return held;
}

void COnlineWrites::Typed(ULONG parameterId)
{
    CValuesGuard lock(m_memory.ValuesLock());
    m_held.NoteTyped(parameterId, m_memory.Bytes(parameterId));
}

void COnlineWrites::Release(ULONG parameterId)
{
    m_held.Release(parameterId);
    if (ICommunicationOptimizer* optimizer = m_memory.Optimizer())
        optimizer->ReleaseValue(parameterId);
}

std::unique_ptr<CWriteRequest> COnlineWrites::BeginWrite(LONG uiKind, ULONG parameterId)
{
    if (ICommunicationOptimizer* optimizer = m_memory.Optimizer())
        optimizer->RemoveReplyParametersOf(parameterId);
    // The write owns the value the user set; the device's value noted waits for it.
    CValuesGuard lock(m_memory.ValuesLock());
    std::vector<BYTE> value = m_held.BeginWrite(parameterId, m_memory.Bytes(parameterId));
    return std::make_unique<CWriteRequest>(uiKind, parameterId, std::move(value), m_write);
}

std::unique_ptr<CReadRequest> COnlineWrites::BeginRead(LONG uiKind, ULONG parameterId, const _bstr_t& owner)
{
    // Not queued when its values are on their way already (answered as done).
    ICommunicationOptimizer* optimizer = m_memory.Optimizer();
    if (optimizer != nullptr && !optimizer->ReadCommandBringsNew(parameterId))
        return nullptr;
    // Marked before the worker can take it (a mark set after the read would
    // stay); a read that does not run gives it up.
    if (optimizer != nullptr)
        optimizer->Insert(parameterId);
    return std::make_unique<CReadRequest>(uiKind, parameterId, owner, m_read);
}

void COnlineWrites::ClearMarks()
{
    if (ICommunicationOptimizer* optimizer = m_memory.Optimizer())
        optimizer->Clear();
}

void COnlineWrites::FromTheDataSet()
{
    IParameters* parameters = m_parameters.Get();
    if (parameters == nullptr)
        return;
    CValuesGuard lock(parameters->ValuesLock());
    // The values the user set that wait for their writes show as they are:
    // the transfer brought the device's value for them, as a reply does.
    std::map<ULONG, std::vector<BYTE>> shown;
    for (const ULONG parameterId : m_held.Waiting())
        shown.emplace(parameterId, m_memory.Bytes(parameterId));
    IVirtualMemory* memory = parameters->GetMemoryById(kMemoryOnline);
    CBinaryBuffer* offline = parameters->GetMemoryById(kMemoryOffline)->GetBuffer(false);
    IParameterBufferAdministration* online = memory->GetBufferAdministration();
    if (offline != nullptr && online != nullptr)
    {
        online->ImportBuffer(*offline);
        online->CommitWholeWorkingCopy();
    }
    for (const auto& [parameterId, bytes] : shown)
        if (!bytes.empty() && m_memory.Bytes(parameterId).size() == bytes.size())
            memory->SetValue(parameterId, bytes.data());
}

void COnlineWrites::ForgetTheUsersValues()
{
    ICommunicationOptimizer* optimizer = m_memory.Optimizer();
    for (const ULONG parameterId : m_held.Clear())
        if (optimizer != nullptr)
            optimizer->ReleaseValue(parameterId);
    FromTheDataSet();
}
