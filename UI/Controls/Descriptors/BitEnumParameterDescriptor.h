// Descriptors of bit-enumeration parameters (kind 3): the common data, the bit
// enumerators in document order and the label and tooltip tables by bit
// value. A bad bit value or time stamp raises the conversion error.
#pragma once

#include <map>
#include <vector>

#include "UI/Controls/Choice/BitEnumerator.h"
#include "UI/Controls/Descriptors/ParameterDescriptor.h"

class CBitEnumParameterDescriptor : public CParameterDescriptor
{
public:
    CBitEnumParameterDescriptor(LONG uiKind, LONG parameterId, IParameterAccess* parameterAccess,
                                const _bstr_t& controlData);

    const std::vector<CBitEnumerator>& GetBitEnumerators() const { return m_bitEnumerators; }
    size_t GetBitEnumeratorCount() const { return m_bitEnumerators.size(); }
    const std::map<LONG, _bstr_t>& GetLabels() const { return m_labels; }
    const std::map<LONG, _bstr_t>& GetTooltips() const { return m_tooltips; }
    // The table's text for the bit value; an unknown value gets (and keeps) an empty entry.
    const _bstr_t& GetBitLabel(LONG value);
    const _bstr_t& GetBitTooltip(LONG value);

private:
    void ParseOwn(IXMLDOMNodePtr controlData) override;

    std::map<LONG, _bstr_t> m_labels;
    std::map<LONG, _bstr_t> m_tooltips;
    std::vector<CBitEnumerator> m_bitEnumerators;
};
