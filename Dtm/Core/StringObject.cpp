#include "Dtm/Core/StringObject.h"

#include "Framework/XMLLoaderImpl.h"

#include <string_view>

CStringObject::CStringObject() : m_value(u"")
{
}

void CStringObject::SetValue(const _bstr_t& value)
{
    if (value == m_value) // code unit for code unit; null and empty are equal
        return;
    m_value = value.length() != 0 ? value : _bstr_t(u"");
    m_dirty = true;
}

void CStringObject::ReadFromXML(const _bstr_t& xml)
{
    _bstr_t value = xml.length() != 0 ? xml : _bstr_t(u"");
    // A text without markup holds no element: it is the value as it is, and
    // the parser is not asked (a plain tag, as every data set holds it,
    // would cost a failed parse and its report).
    const WCHAR* characters = xml;
    const std::u16string_view text = characters != nullptr ? std::u16string_view(characters, xml.length()) : u"";
    if (text.find(u'<') == std::u16string_view::npos)
    {
        m_value = value;
        m_dirty = false;
        return;
    }
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        if (IXMLDOMNodePtr element = document->selectSingleNode(u"//StringObject"))
            value = element->Gettext();
    }
    catch (...)
    {
        // Not XML, or the loader failed: the text is the value.
    }
    m_value = value;
    m_dirty = false;
}

_bstr_t CStringObject::WriteToXML()
{
    return m_value;
}
