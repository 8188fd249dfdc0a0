#include "UI/Controls/Descriptors/NumericParameterDescriptor.h"

#include "Common/GlobalUtilities.h"

CNumericParameterDescriptor::CNumericParameterDescriptor(LONG uiKind, LONG parameterId,
                                                         IParameterAccess* parameterAccess,
                                                         const _bstr_t& controlData)
    : CParameterDescriptor(parameterId, parameterAccess), m_min(u""), m_max(u"")
{
    Load(uiKind, controlData);
}

void CNumericParameterDescriptor::Parse(const _bstr_t& controlData)
{
    IXMLDOMNodePtr node = ParseCommon(controlData);
    if (node != nullptr)
        ParseRange(node);
}

void CNumericParameterDescriptor::ParseRange(IXMLDOMNodePtr controlData)
{
    try
    {
        m_max = CGlobalUtilities::GetValue(controlData, u"./@max", u"");
        m_min = CGlobalUtilities::GetValue(controlData, u"./@min", u"");
    }
    catch (...)
    {
        m_min = u"";
        m_max = u"";
    }
}

int CNumericParameterDescriptor::GetValueSize() const
{
    switch (m_valueType)
    {
    case EUInt8:
    case EInt8:
        return 1;
    case EUInt16:
    case EInt16:
        return 2;
    case EUInt24:
    case EInt24:
        return 3;
    case EUInt32:
    case EInt32:
    case EFloat:
        return 4;
    case EDouble:
        return 8;
    default:
        return -1;
    }
}
