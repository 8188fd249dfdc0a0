/*
 * Passes questions about a primitive parameter's value on to the parameter class behind the
 * facet's pointer. PossibleValueAt and PossibleBitAt do more than forward: they read the type
 * code, cast down to the class of that width and widen the entry to ULONG. A facet keeps no copy
 * of anything it reads, so an answer reflects the parameter at the moment of the call. The bodies
 * stand here because the facet header only forward-declares the parameter classes, and both the
 * calls and the casts need the full types.
 */
#include "DeviceModel/Parameters/ParameterFacets.h"

#include "Contracts/ParameterTypes.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"

_bstr_t CNumericFacet::GetMinimumText() const { return m_pParameter->GetMinimumText(); }
_bstr_t CNumericFacet::GetMaximumText() const { return m_pParameter->GetMaximumText(); }
_bstr_t CNumericFacet::RangeLimitText(const CNumericRange& range, bool maximum) const
{
    return m_pParameter->RangeLimitText(range, maximum);
}
const CNumericRange* CNumericFacet::GetRanges() const { return m_pParameter->GetRanges(); }
bool CNumericFacet::IsFullRange() const { return m_pParameter->IsFullRange(); }
bool CNumericFacet::ValidateValue(_bstr_t& message) const { return m_pParameter->ValidateValue(message); }
const _bstr_t& CNumericFacet::GetDisplayFormat() const { return m_pParameter->GetDisplayFormat(); }
const _bstr_t& CNumericFacet::GetEditFormat() const { return m_pParameter->GetEditFormat(); }

LONG CEnumFacet::GetPossibleValueCount() const { return m_pParameter->GetPossibleValueCount(); }

// Only the result tells whether there was an entry: the 8- and 16-bit cases assign `value` on a
// miss as well.
bool CEnumFacet::PossibleValueAt(LONG index, ULONG& value) const
{
    // The type code names the class: the factory makes each code's own.
    switch (m_pParameter->GetType())
    {
    case EEnum8:
    {
        // The 8-bit class fills a BYTE by reference, which a ULONG cannot bind to, so the entry
        // goes through a local. BYTE is unsigned: an entry 0xFF comes out as 255, never
        // sign-extended.
        BYTE byte = 0;
        const bool found = static_cast<CEnum8Parameter*>(m_pParameter)->GetPossibleValueAt(index, byte);
        value = byte;
        return found;
    }
    case EEnum16:
    {
        USHORT word = 0;
        const bool found = static_cast<CEnum16Parameter*>(m_pParameter)->GetPossibleValueAt(index, word);
        value = word;
        return found;
    }
    default:
        return static_cast<CEnum24Parameter*>(m_pParameter)->GetPossibleValueAt(index, value);
    }
}

_bstr_t CEnumFacet::LabelOf(ULONG value) const { return m_pParameter->LabelOf(value); }
_bstr_t CEnumFacet::HelpOf(ULONG value) const { return m_pParameter->HelpOf(value); }
LONG CEnumFacet::GetCurrentValueIndex() const { return m_pParameter->GetCurrentValueIndex(); }
_bstr_t CEnumFacet::GetCurrentValueLabel() const { return m_pParameter->GetCurrentValueLabel(); }

LONG CBitEnumFacet::GetBitCount() const { return m_pParameter->GetBitCount(); }
LONG CBitEnumFacet::GetBitValueAt(LONG index) const { return m_pParameter->GetBitValueAt(index); }

bool CBitEnumFacet::PossibleBitAt(LONG index, ULONG& bit) const
{
    // The type code names the class, as above.
    if (m_pParameter->GetType() == EBitEnum8)
    {
        // The same detour through a local as for the 8-bit enumeration; `bit` is assigned even
        // when nothing is found.
        BYTE small = 0;
        const bool found = static_cast<CBitEnum8Parameter*>(m_pParameter)->GetPossibleValueAt(index, small);
        bit = small;
        return found;
    }
    if (m_pParameter->GetType() == EBitEnum32)
        return static_cast<CBitEnum32Parameter*>(m_pParameter)->GetPossibleValueAt(index, bit);
    // The 16- and 24-bit codes end here with `bit` untouched, so a caller that loops until false
    // sees an empty list for them, whatever GetBitCount says.
    return false;
}

_bstr_t CBitEnumFacet::GetBitLabel(ULONG bit) const { return m_pParameter->GetBitLabel(bit); }
_bstr_t CBitEnumFacet::GetBitHelp(ULONG bit) const { return m_pParameter->GetBitHelp(bit); }
LONG CBitEnumFacet::GetBitStatus(ULONG bit) const { return m_pParameter->GetBitStatus(bit); }
LONG CBitEnumFacet::GetPresentation() const { return m_pParameter->GetPresentation(); }

LONG CTextFacet::GetLength() const { return m_pParameter->GetLength(); }
