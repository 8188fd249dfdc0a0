/*
 * Builds the part common to parameters: a required description, a kind and a 32-bit time of last
 * change, set at construction and renewed on request. Label and help changes go through
 * ChangeTexts.
 */
#include "DeviceModel/Parameters/ParameterBase.h"

#include "DeviceModel/Parameters/ParameterTime.h"

#include <algorithm>
#include <stdexcept>

namespace
{
// The stamp as the parameter keeps it: 0 before 1970, the largest 32-bit
// value after 2106.
ULONG StampOf(LONGLONG seconds)
{
    // Clamped before the cast, which would otherwise wrap 0x100000000 to 0.
    return static_cast<ULONG>(std::clamp<LONGLONG>(seconds, 0, 0xFFFFFFFFLL));
}
} // namespace

CParameterDescriptionRef DescribeParameter(ULONG id, const _bstr_t& name)
{
    return MakeSharedBlock<CParameterDescription>(id, name);
}

CParameterBase::CParameterBase(const CParameterDescriptionRef& description, LONG kind)
    : m_description(description),
      m_timeOfLastChange(StampOf(CurrentParameterTime())),
      m_kind(static_cast<BYTE>(kind))
{
    // Throwing here ends construction before any derived class's members are made.
    if (!m_description)
        throw std::invalid_argument("A parameter is made without its description");
}

void CParameterBase::StampTimeOfLastChange()
{
    m_timeOfLastChange = StampOf(CurrentParameterTime());
}

void CParameterBase::SetLabel(const _bstr_t& key)
{
    ChangeTexts([&key](CParameterDescription& texts) { texts.label = key; });
}

void CParameterBase::SetHelp(const _bstr_t& key)
{
    ChangeTexts([&key](CParameterDescription& texts) { texts.help = key; });
}
