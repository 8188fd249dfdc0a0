/*
 * Keeps an element's attributes as offsets into one growing text, so that lookups need no further
 * DOM query. The constructor fills the table, through Kr70XmlReadAttributes or the attribute map,
 * and the reading methods look up through Find. Set writes to the element and then to the table.
 * Offsets, unlike pointers, stay valid when the text grows and moves its buffer.
 */
#include "UI/Controls/Base/ControlData.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include "Platform/XmlAttributes.h"

namespace
{
std::u16string_view ToView(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars != nullptr ? std::u16string_view(chars, text.length()) : std::u16string_view();
}

// A view need not end in a null character, which the _bstr_t constructor relies on, so the text is
// copied first; an embedded null ends the result.
_bstr_t ToBstr(std::u16string_view text) { return _bstr_t(std::u16string(text).c_str()); }

// The attributes through the standard attribute map (a node of another DOM).
void ReadThroughMap(IXMLDOMNode* element, std::u16string& texts, std::vector<Kr70XmlAttribute>& attributes)
{
    IXMLDOMNamedNodeMapPtr map = element->Getattributes();
    const LONG count = map != nullptr ? map->Getlength() : 0;
    for (LONG i = 0; i < count; ++i)
    {
        IXMLDOMNodePtr attribute = map->Getitem(i);
        if (attribute == nullptr)
            continue;
        const _bstr_t name = attribute->GetnodeName();
        const std::u16string_view nameText = ToView(name);
        // Namespace declarations appear in the map too, but are left out of the table.
        if (nameText == u"xmlns" || nameText.substr(0, 6) == u"xmlns:")
            continue;
        Kr70XmlAttribute place;
        // Starting from an empty text, tag="A1" gives nameAt 0, nameLength 3, valueAt 3 and
        // valueLength 2; the next name starts at 5.
        place.nameAt = texts.size();
        texts += nameText;
        place.nameLength = nameText.size();
        const _bstr_t value(attribute->GetnodeValue());
        place.valueAt = texts.size();
        texts += ToView(value);
        place.valueLength = texts.size() - place.valueAt;
        attributes.push_back(place);
    }
}
} // namespace

CControlData::CControlData(IXMLDOMNodePtr element) : m_element(std::move(element))
{
    if (m_element == nullptr)
        return;
    const HRESULT hr = Kr70XmlReadAttributes(m_element, m_texts, m_attributes);
    // Only this code leads to the slower map; another failure raises out of the constructor, so no
    // half-read object remains.
    if (hr == E_INVALIDARG)
        ReadThroughMap(m_element, m_texts, m_attributes);
    else if (FAILED(hr))
        _com_issue_error(hr);
}

void CControlData::RequireElement() const
{
    if (m_element == nullptr)
        _com_issue_error(E_POINTER);
}

const Kr70XmlAttribute* CControlData::Find(std::u16string_view name) const
{
    RequireElement();
    for (const Kr70XmlAttribute& attribute : m_attributes)
    {
        if (attribute.Name(m_texts) == name)
            return &attribute;
    }
    return nullptr;
}

bool CControlData::Has(std::u16string_view name) const { return Find(name) != nullptr; }

_bstr_t CControlData::Read(std::u16string_view name, const _bstr_t& fallback) const
{
    const Kr70XmlAttribute* attribute = Find(name);
    return attribute != nullptr ? ToBstr(ValueOf(*attribute)) : fallback;
}

bool CControlData::Equals(std::u16string_view name, std::u16string_view text) const
{
    const Kr70XmlAttribute* attribute = Find(name);
    return attribute != nullptr && ValueOf(*attribute) == text;
}

bool CControlData::FlagOrTrue(std::u16string_view name) const
{
    // Tested before Find, which raises for a null element, whereas the flag has to hold then.
    if (m_element == nullptr)
        return true;
    const Kr70XmlAttribute* attribute = Find(name);
    return attribute == nullptr || CConversions::to_bool(ToBstr(ValueOf(*attribute)));
}

void CControlData::Set(std::u16string_view name, const _bstr_t& value)
{
    RequireElement();
    const std::u16string own(name);
    // The element is written first: if this raises, the table is still unchanged.
    CGlobalUtilities::SetOrCreateAttribute(m_element, _bstr_t(u""), _bstr_t(own.c_str()), value);
    // The new value goes to the end of the texts; an attribute the element had
    // keeps its place in the order.
    const std::u16string_view text = ToView(value);
    Kr70XmlAttribute* attribute = const_cast<Kr70XmlAttribute*>(Find(name));
    if (attribute == nullptr)
    {
        m_attributes.emplace_back();
        attribute = &m_attributes.back();
        attribute->nameAt = m_texts.size();
        m_texts += name;
        attribute->nameLength = name.size();
    }
    // The former value stays in the text unreferenced, so replacing "10" by "250" lengthens the
    // text by 3 characters.
    attribute->valueAt = m_texts.size();
    m_texts += text;
    attribute->valueLength = text.size();
}
