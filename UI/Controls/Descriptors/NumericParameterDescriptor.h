// Descriptors of integer and floating-point parameters (kind 0): the common
// data and the range texts exactly as the DTM sends them (the validators do
// the range checks).
#pragma once

#include "UI/Controls/Descriptors/ParameterDescriptor.h"

class CNumericParameterDescriptor : public CParameterDescriptor
{
public:
    // Parses a non-empty text at once, otherwise asks the DTM (Refresh).
    CNumericParameterDescriptor(LONG uiKind, LONG parameterId, IParameterAccess* parameterAccess,
                                const _bstr_t& controlData);

    const _bstr_t& GetMin() const { return m_min; }
    const _bstr_t& GetMax() const { return m_max; }
    // Bytes of the value by value type; -1 for a type that is not numeric.
    int GetValueSize() const;

private:
    void ParseOwn(IXMLDOMNodePtr controlData) override;

    _bstr_t m_min;
    _bstr_t m_max;
};
