#include "Dtm/StringObject.h"

#include "Framework/XMLLoaderImpl.h"

#include <cstring>

namespace
{
// Code unit for code unit, the empty and the null text being equal.
bool SameText(const _bstr_t& a, const _bstr_t& b)
{
    const unsigned length = a.length();
    if (length != b.length())
        return false;
    return length == 0 ||
           std::memcmp(static_cast<const WCHAR*>(a), static_cast<const WCHAR*>(b), length * sizeof(WCHAR)) == 0;
}
} // namespace

CStringObject::CStringObject() : m_value(u"")
{
}

void CStringObject::SetValue(const _bstr_t& value)
{
    if (SameText(value, m_value))
        return;
    m_value = value.length() != 0 ? value : _bstr_t(u"");
    m_dirty = true;
}

void CStringObject::ReadFromXML(const _bstr_t& xml)
{
    _bstr_t value = xml.length() != 0 ? xml : _bstr_t(u"");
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
