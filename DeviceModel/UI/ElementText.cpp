/*
 * Holds an XML element as a name, an ordered list of attributes and owned children, then either
 * renders it as text or copies it onto a DOM element. Set, Child, Append and Adopt fill the tree;
 * AppendText and ApplyTo walk it recursively, attributes before children. Values are stored
 * unescaped: AppendEscaped runs only for text, because the DOM takes plain values. Names are
 * written as given, so callers must pass valid XML names.
 */
#include "DeviceModel/UI/ElementText.h"

namespace
{
// The text up to its first null character, as the DOM takes a value.
std::u16string_view View(const _bstr_t& text)
{
    // A _bstr_t without a string converts to null, and a string_view must not be built from null.
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars != nullptr ? std::u16string_view(chars) : std::u16string_view();
}

_bstr_t Bstr(std::u16string_view text)
{
    // The length is passed, so nulls inside the text are kept. The false below attaches the new
    // BSTR without a copy, leaving the _bstr_t to free it.
    BSTR copy = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (copy == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    return _bstr_t(copy, false);
}
} // namespace

CElementText::CElementText(std::u16string_view name) : m_name(name) {}

CElementText::CElementText(const CElementText& other)
    : m_name(other.m_name), m_reused(other.m_reused), m_attributes(other.m_attributes)
{
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children)
        m_children.push_back(std::make_unique<CElementText>(*child));
}

CElementText& CElementText::operator=(const CElementText& other)
{
    if (this != &other)
    {
        // Copying first leaves this element unchanged if memory runs out, and lets an element be
        // assigned from its own descendant, which is released only after the copy.
        CElementText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void CElementText::Set(std::u16string_view name, std::u16string_view value)
{
    for (auto& attribute : m_attributes)
        if (attribute.first == name)
        {
            attribute.second.assign(value);
            return;
        }
    m_attributes.emplace_back(std::u16string(name), std::u16string(value));
}

void CElementText::Set(std::u16string_view name, const _bstr_t& value)
{
    Set(name, View(value));
}

// The pointer leads into m_attributes, so a later Set that adds an attribute can invalidate it.
const std::u16string* CElementText::Find(std::u16string_view name) const
{
    for (const auto& attribute : m_attributes)
        if (attribute.first == name)
            return &attribute.second;
    return nullptr;
}

CElementText& CElementText::Child(std::u16string_view name)
{
    for (const auto& child : m_children)
        if (child->m_name == name)
            return *child;
    CElementText& child = Append(name);
    // Set only on creation: a child first made by Append and later found here keeps false, and
    // ApplyTo still appends it.
    child.m_reused = true;
    return child;
}

CElementText& CElementText::Append(std::u16string_view name)
{
    m_children.push_back(std::make_unique<CElementText>(name));
    return *m_children.back();
}

void CElementText::Adopt(CElementText child)
{
    m_children.push_back(std::make_unique<CElementText>(std::move(child)));
}

void CElementText::AppendEscaped(std::u16string& out, std::u16string_view value)
{
    // Start of the run not yet copied. For a&b, the ampersand at index 1 copies a, adds its
    // reference and moves plain to 2; the last append copies b.
    std::size_t plain = 0;
    for (std::size_t n = 0; n < value.size(); ++n)
    {
        const char16_t* escape = nullptr;
        switch (value[n])
        {
        case u'&':
            escape = u"&amp;";
            break;
        case u'<':
            escape = u"&lt;";
            break;
        case u'>':
            escape = u"&gt;";
            break;
        case u'"':
            escape = u"&quot;";
            break;
        // An XML parser turns a literal tab or line break in an attribute value into a space; the
        // references preserve them.
        case u'\t':
            escape = u"&#9;";
            break;
        case u'\n':
            escape = u"&#10;";
            break;
        case u'\r':
            escape = u"&#13;";
            break;
        default:
            continue;
        }
        out.append(value.substr(plain, n - plain));
        out.append(escape);
        plain = n + 1;
    }
    out.append(value.substr(plain));
}

void CElementText::AppendText(std::u16string& out) const
{
    out += u'<';
    out += m_name;
    for (const auto& [name, value] : m_attributes)
    {
        out += u' ';
        out += name;
        out += u"=\"";
        AppendEscaped(out, value);
        out += u'"';
    }
    if (m_children.empty())
    {
        out += u"/>";
        return;
    }
    out += u'>';
    for (const auto& child : m_children)
        child->AppendText(out);
    out += u"</";
    out += m_name;
    out += u'>';
}

std::u16string CElementText::Text() const
{
    std::u16string out;
    AppendText(out);
    return out;
}

_bstr_t CElementText::Bstr() const
{
    return ::Bstr(Text());
}

void CElementText::ApplyTo(IXMLDOMElementPtr element) const
{
    for (const auto& [name, value] : m_attributes)
        element->setAttribute(::Bstr(name), _variant_t(::Bstr(value)));
    for (const auto& child : m_children)
    {
        const _bstr_t name = ::Bstr(child->m_name);
        IXMLDOMElementPtr target;
        // The loop runs only for a child made by Child; the type test skips text and comments
        // between the elements.
        for (IXMLDOMNodePtr node = child->m_reused ? element->GetfirstChild() : nullptr;
             node != nullptr && target == nullptr; node = node->GetnextSibling())
            if (node->GetnodeType() == NODE_ELEMENT && node->GetnodeName() == name)
                target = node;
        if (target == nullptr)
            target = element->appendChild(element->GetownerDocument()->createElement(name));
        child->ApplyTo(target);
    }
}
