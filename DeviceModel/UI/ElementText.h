// CElementText: one XML element built in memory and written as text, for the
// answers the UI service builds per request (a parameter's "ControlData" with
// its range, choices or bits): no parse of a template, no DOM, no
// serializer.
//
// Rules: an attribute keeps the place it was first set at; setting it again
// replaces its value there. Children keep the order they were added in;
// Child finds the first child of a name and appends one when there is none.
// AppendText writes the element as the platform's DOM writes it (`get_xml`
// of the element): attribute values in double quotes with &, <, >, " and the
// characters tab, line feed and carriage return as references, other
// characters as they are; an element without children closes itself ("/>").
// ApplyTo sets the same attributes and children on a DOM element: an
// attribute it already has keeps its place; a child made by Child goes into
// the element's first child element of that name when there is one, a child
// made by Append is always appended.
//
// Lives on: the thread that builds it; no lock, no shared state.
#pragma once

#include "Platform/MsXml.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CElementText
{
public:
    explicit CElementText(std::u16string_view name);

    CElementText(const CElementText& other);
    CElementText& operator=(const CElementText& other);
    CElementText(CElementText&&) noexcept = default;
    CElementText& operator=(CElementText&&) noexcept = default;
    ~CElementText() = default;

    void Set(std::u16string_view name, std::u16string_view value);
    // A BSTR value ends at its first null character, as the DOM takes it.
    void Set(std::u16string_view name, const _bstr_t& value);
    void Set(std::u16string_view name, const char16_t* value) { Set(name, std::u16string_view(value)); }
    // The value of the attribute; null when it is not set.
    const std::u16string* Find(std::u16string_view name) const;

    // The first child with the name, appended when there is none.
    CElementText& Child(std::u16string_view name);
    // A new last child.
    CElementText& Append(std::u16string_view name);

    bool HasChildren() const { return !m_children.empty(); }
    // Neither attributes nor children.
    bool IsEmpty() const { return m_attributes.empty() && m_children.empty(); }

    // Calls `change` with every attribute value of the element and its
    // children, in document order; it may change the value.
    template <class Change>
    void ForEachValue(Change&& change)
    {
        for (auto& attribute : m_attributes)
            change(attribute.second);
        for (auto& child : m_children)
            child->ForEachValue(change);
    }

    // Appends `child` as the new last child.
    void Adopt(CElementText child);

    // Appends the element's text to `out`.
    void AppendText(std::u16string& out) const;
    std::u16string Text() const;
    _bstr_t Bstr() const;

    // Sets the attributes and children on the DOM element (see the rules).
    void ApplyTo(IXMLDOMElementPtr element) const;

    // Appends the value with the escapes of an attribute value.
    static void AppendEscaped(std::u16string& out, std::u16string_view value);

private:
    std::u16string m_name;
    // Made by Child: ApplyTo reuses an element of the same name.
    bool m_reused = false;
    std::vector<std::pair<std::u16string, std::u16string>> m_attributes;
    // Pointers, so that a child handed out stays where it is while others are added.
    std::vector<std::unique_ptr<CElementText>> m_children;
};
