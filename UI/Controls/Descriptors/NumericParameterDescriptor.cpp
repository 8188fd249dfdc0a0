/*
 * Adds the range texts to the common data that the base class parses, and derives the value's byte
 * width from the parsed value type.
 */
#include "UI/Controls/Descriptors/NumericParameterDescriptor.h"

#include "Common/GlobalUtilities.h"

CNumericParameterDescriptor::CNumericParameterDescriptor(LONG uiKind, LONG parameterId,
                                                         IParameterAccess* parameterAccess,
                                                         const _bstr_t& controlData)
    : CParameterDescriptor(parameterId, parameterAccess), m_min(u""), m_max(u"")
{
    // With an empty text this asks the DTM, so the constructor itself can raise a _com_error.
    Load(uiKind, controlData);
}

void CNumericParameterDescriptor::ParseOwn(IXMLDOMNodePtr controlData)
{
    try
    {
        m_max = CGlobalUtilities::GetValue(controlData, u"./@max", u"");
        m_min = CGlobalUtilities::GetValue(controlData, u"./@min", u"");
    }
    catch (...)
    {
        // Both texts are emptied together, so a failure on the minimum leaves no new maximum
        // beside an old minimum.
        m_min = u"";
        m_max = u"";
    }
}

int CNumericParameterDescriptor::GetValueSize() const
{
    return IsNumericParameterType(m_valueType) ? static_cast<int>(ValueTypeWidth(m_valueType)) : -1;
}
