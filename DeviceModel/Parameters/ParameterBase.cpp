#include "DeviceModel/Parameters/ParameterBase.h"

#include "DeviceModel/Parameters/ParameterTime.h"

CParameterBase::CParameterBase(const _bstr_t& name, LONG kind, IVirtualMemory* memory, ULONG id)
    : m_name(name.length() != 0 ? name : EmptyText()),
      m_pMemory(memory),
      m_timeOfLastChange(CurrentParameterTime()),
      m_kind(kind),
      m_id(id)
{
}

void CParameterBase::StampTimeOfLastChange()
{
    m_timeOfLastChange = CurrentParameterTime();
}
