/*
 * Adds the packed-ASCII flag and the string length to the common data that the base class parses.
 */
#include "UI/Controls/Descriptors/StringParameterDescriptor.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

CStringParameterDescriptor::CStringParameterDescriptor(LONG uiKind, LONG parameterId,
                                                       IParameterAccess* parameterAccess,
                                                       const _bstr_t& controlData)
    : CParameterDescriptor(parameterId, parameterAccess)
{
    Load(uiKind, controlData);
}

void CStringParameterDescriptor::ParseOwn(IXMLDOMNodePtr controlData)
{
    // Relies on ParseCommon having stored the value type before ParseOwn runs.
    m_packedAscii = m_valueType == EPackedAscii;
    try
    {
        const _bstr_t length = CGlobalUtilities::GetValue(controlData, u"./@stringLength", u"");
        m_stringLength = CConversions::to_long(static_cast<const WCHAR*>(length), 10);
    }
    catch (...)
    {
        // Needed on a refresh, where the length from the previous control data would otherwise
        // remain.
        m_stringLength = -1;
    }
}
