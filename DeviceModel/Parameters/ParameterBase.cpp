#include "DeviceModel/Parameters/ParameterBase.h"

#include "DeviceModel/Parameters/ParameterTime.h"

CParameterBase::CParameterBase(const _bstr_t& name, LONG kind, ULONG id)
    : m_name(name.length() != 0 ? name : EmptyText()),
      m_timeOfLastChange(CurrentParameterTime()),
      m_id(id),
      m_kind(static_cast<BYTE>(kind))
{
}

void CParameterBase::StampTimeOfLastChange()
{
    m_timeOfLastChange = CurrentParameterTime();
}

const CParameterTexts& CParameterBase::Texts() const
{
    static const CParameterTexts none;
    return m_texts ? *m_texts.get() : none;
}

void CParameterBase::SetLabel(const _bstr_t& key)
{
    ChangeTexts([&key](CParameterTexts& texts) { texts.label = key; });
}

void CParameterBase::SetHelp(const _bstr_t& key)
{
    ChangeTexts([&key](CParameterTexts& texts) { texts.help = key; });
}
