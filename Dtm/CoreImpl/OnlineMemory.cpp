/*
 * Reaches the device model's online memory afresh at each call, so an object made before the model
 * is initialized begins to work once the services exist. Parameter is the guarded lookup that
 * Bytes builds on; SetValue goes to the memory directly.
 */
#include "Dtm/CoreImpl/OnlineMemory.h"

#include "Contracts/UiKinds.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"

bool COnlineMemory::Exists() const
{
    IParameters* parameters = m_parameters.Get();
    return parameters != nullptr && parameters->GetMemoryById(kMemoryOnline) != nullptr;
}

CValuesLock* COnlineMemory::ValuesLock() const
{
    IParameters* parameters = m_parameters.Get();
    return parameters != nullptr ? parameters->ValuesLock() : nullptr;
}

IParameter* COnlineMemory::Parameter(ULONG parameterId) const
{
    IParameters* parameters = m_parameters.Get();
    IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
    // HasParameter comes first, so an id the memory does not know gives null without a
    // GetParameter call.
    return memory != nullptr && memory->HasParameter(parameterId) ? memory->GetParameter(parameterId) : nullptr;
}

std::vector<BYTE> COnlineMemory::Bytes(ULONG parameterId) const
{
    IParameter* parameter = Parameter(parameterId);
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    const BYTE* data = wrapper != nullptr ? wrapper->GetData(kWholeValue) : nullptr;
    // The bytes are copied, so the caller's vector stays as it was when the online value changes
    // later.
    return data != nullptr ? std::vector<BYTE>(data, data + wrapper->GetSize(kWholeValue)) : std::vector<BYTE>();
}

bool COnlineMemory::SetValue(ULONG parameterId, const std::vector<BYTE>& bytes) const
{
    IParameters* parameters = m_parameters.Get();
    IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
    if (memory == nullptr)
        return false;
    // No length goes along: for a 4-byte value `bytes` must hold 4 bytes. FromTheDataSet compares
    // the sizes before its own such call.
    memory->SetValue(parameterId, bytes.data());
    // True tells that the memory was there, not that it knew the parameter.
    return true;
}

ICommunication* COnlineMemory::Communication() const
{
    return m_communication.Get();
}

ICommunicationOptimizer* COnlineMemory::Optimizer() const
{
    ICommunication* communication = m_communication.Get();
    return communication != nullptr ? communication->GetCommunicationOptimizer() : nullptr;
}
