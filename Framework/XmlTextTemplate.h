// CXmlTextTemplate: a document text with holes for attribute values, cut once
// out of what the platform's serialiser wrote for a template document whose
// hole attributes held a marker text, and filled per use without a parse or
// a serialisation.
//
// Rules:
//  - The pieces are the serialiser's own output, so a filled text is the
//    text the serialiser writes for the template with those values, as long
//    as it writes each value as it is. That holds for printable ASCII other
//    than the characters XML escapes (& < > " '): Fill takes only such values
//    and answers false for any other, and the caller then builds the document
//    through the DOM as before.
//  - A marker must occur in the serialised text exactly where the holes are;
//    the constructor counts the holes, a caller checks Holes() against what
//    it fills (Fill answers false for another number of values).
//
// Lives on: any thread; immutable after construction, so one instance (a
// function-local static) serves every thread of the process.
// Failure behaviour: nothing throws but allocation.
#pragma once

#include "Platform/ComDef.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CXmlTextTemplate
{
public:
    // Cuts `serialised` at every occurrence of `marker`.
    CXmlTextTemplate(const _bstr_t& serialised, std::u16string_view marker);

    std::size_t Holes() const { return m_pieces.empty() ? 0 : m_pieces.size() - 1; }

    // The text with the values in the holes, in order; false (and `text`
    // unchanged) when a value is not written as it is or the count differs.
    bool Fill(std::initializer_list<std::u16string_view> values, _bstr_t& text) const;

    // Whether the serialiser writes the value into an attribute as it is.
    static bool IsVerbatim(std::u16string_view value);
    // The characters of a text (none for a null one).
    static std::u16string_view View(const _bstr_t& text);

private:
    std::vector<std::u16string> m_pieces;
};
