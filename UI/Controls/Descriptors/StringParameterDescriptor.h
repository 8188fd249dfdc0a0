// Descriptors of text parameters, ASCII and packed ASCII (kind 1): the common
// data, the packed-ASCII flag and the string length (-1 when the DTM gives
// none that is a number).
#pragma once

#include "UI/Controls/Descriptors/ParameterDescriptor.h"

class CStringParameterDescriptor : public CParameterDescriptor
{
public:
    CStringParameterDescriptor(LONG uiKind, LONG parameterId, IParameterAccess* parameterAccess,
                               const _bstr_t& controlData);

    bool IsPackedAscii() const { return m_packedAscii; }
    LONG GetStringLength() const { return m_stringLength; }

private:
    void ParseOwn(IXMLDOMNodePtr controlData) override;

    bool m_packedAscii = false;
    LONG m_stringLength = -1;
};
