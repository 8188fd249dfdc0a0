/*
 * Fetches one parameter's control data from the DTM and parses it into the fields shared by the
 * descriptor classes. Load and Refresh both end in Parse, which reads the common attributes, then
 * the two types, then the derived class's own part through ParseOwn. That order matters, because
 * derived classes read the value type that was just stored. A refresh overwrites the fields in
 * place, so an exception midway leaves the later ones with their former values.
 */
#include "UI/Controls/Descriptors/ParameterDescriptor.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

namespace
{
// Folds only A to Z, so the result does not depend on the locale; a null text gives an empty
// string.
std::u16string LowerCase(const _bstr_t& text)
{
    std::u16string lower;
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    for (UINT i = 0; chars != nullptr && i < text.length(); ++i)
    {
        WCHAR c = chars[i];
        lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c);
    }
    return lower;
}

// The names must stay in lower case, because ToParameterType folds only the text it is given.
const std::pair<const char16_t*, eParameterType> kParameterTypes[] = {
    {u"eprimitive", EPrimitive},
    {u"ereferencearray", EReferenceArray},
    {u"evaluestruct", EValueStruct},
    {u"ereferencestruct", EReferenceStruct},
    {u"eunspecifiedparametertype", EUnspecifiedParameterType},
};

// Characters [first, first + 4) of the time stamp; empty past the end.
std::u16string TimestampGroup(const _bstr_t& text, UINT first)
{
    const UINT length = text.length();
    // Keeps the unsigned length - first from wrapping and a null pointer from being used; with
    // "12003", first 4 gives "3" and first 8 gives an empty group.
    if (first >= length)
        return {};
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return std::u16string(chars + first, std::min<UINT>(4, length - first));
}
} // namespace

CParameterDescriptor::CParameterDescriptor(LONG parameterId, IParameterAccess* parameterAccess)
    : m_parameterAccess(parameterAccess), m_parameterId(parameterId), m_label(u""), m_tooltip(u""), m_value(u""),
      m_unit(u""), m_name(u"")
{
}

EValueType CParameterDescriptor::ToValueType(const _bstr_t& text)
{
    const std::u16string lower = LowerCase(text);
    // Entries not marked readByControls are passed over, so their names throw just like unknown
    // ones.
    for (const SValueTypeInfo& info : kValueTypes)
        if (info.readByControls && lower == LowerCase(_bstr_t(info.name)))
            return info.code;
    throw std::invalid_argument("Can't convert the passed string to EValueType");
}

eParameterType CParameterDescriptor::ToParameterType(const _bstr_t& text)
{
    const std::u16string lower = LowerCase(text);
    for (const auto& [name, type] : kParameterTypes)
        if (lower == name)
            return type;
    throw std::invalid_argument("Can't convert the passed string to eParameterType");
}

void CParameterDescriptor::ParseCommonAttributes(IXMLDOMNodePtr controlData)
{
    m_label = CGlobalUtilities::GetValue(controlData, u"./@label", u"");
    m_unit = CGlobalUtilities::GetValue(controlData, u"./@unit", u"");
    m_name = CGlobalUtilities::GetValue(controlData, u"./@name", u"");
    m_value = CGlobalUtilities::GetValue(controlData, u"./@value", u"");
    m_tooltip = CGlobalUtilities::GetValue(controlData, u"./@tooltip", u"");

    const _bstr_t timestamp = CGlobalUtilities::GetValue(controlData, u"./@timestamp", u"");
    // Each group is four decimal digits: "0012003400560789" gives hour 12, minute 34, second 56
    // and millisecond 789.
    m_timestamp.hour = static_cast<USHORT>(CConversions::to_ulong(TimestampGroup(timestamp, 0).c_str(), 10));
    m_timestamp.minute = static_cast<USHORT>(CConversions::to_ulong(TimestampGroup(timestamp, 4).c_str(), 10));
    m_timestamp.second = static_cast<USHORT>(CConversions::to_ulong(TimestampGroup(timestamp, 8).c_str(), 10));
    m_timestamp.millisecond = static_cast<USHORT>(CConversions::to_ulong(TimestampGroup(timestamp, 12).c_str(), 10));
}

void CParameterDescriptor::ParseTypes(IXMLDOMNodePtr controlData)
{
    // The two types have separate try blocks, so an unknown parameter type does not keep the value
    // type from being read.
    try
    {
        m_parameterType = ToParameterType(CGlobalUtilities::GetValue(controlData, u"./@parameterType", u""));
    }
    catch (...)
    {
        m_parameterType = EUnspecifiedParameterType;
    }
    try
    {
        m_valueType = ToValueType(CGlobalUtilities::GetValue(controlData, u"./@valueType", u""));
    }
    catch (...)
    {
        m_valueType = EUnknownValueType;
    }
}

IXMLDOMNodePtr CParameterDescriptor::ParseCommon(const _bstr_t& controlData)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(controlData);
    if (document == nullptr)
        return nullptr;
    IXMLDOMNodePtr node = document->selectSingleNode(u"//ControlData");
    if (node == nullptr)
        return nullptr;
    // When a bad time stamp throws here, the types and the derived class's own part are not parsed
    // and keep what they held.
    ParseCommonAttributes(node);
    ParseTypes(node);
    return node;
}

void CParameterDescriptor::Refresh(LONG uiKind)
{
    Parse(FetchControlData(uiKind));
}

void CParameterDescriptor::Parse(const _bstr_t& controlData)
{
    IXMLDOMNodePtr node = ParseCommon(controlData);
    if (node != nullptr)
        ParseOwn(node);
}

// Must be called from the body of a derived constructor: it reaches the virtual ParseOwn, which is
// still pure while the base class is being constructed.
void CParameterDescriptor::Load(LONG uiKind, const _bstr_t& controlData)
{
    if (controlData.length() > 0)
        Parse(controlData);
    else
        Refresh(uiKind);
}

_bstr_t CParameterDescriptor::FetchControlData(LONG uiKind)
{
    // The call returns a kind, but it is not used here: a refresh keeps the class that was chosen
    // at creation.
    LONG kind = 0;
    BSTR text = nullptr;
    const HRESULT hr = m_parameterAccess->_GetParameterDescription(uiKind, m_parameterId, &kind, &text);
    _bstr_t controlData(text, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    return controlData;
}
