// Reads the languages and texts of a language file (format in
// LanguageSupport.h) in one pass over the parser's events, without building a
// tree: the file is parsed by libxml2 with the settings of every platform
// document, and the reader gathers what CLanguageDocument's DOM queries gather
// from the DOM of the same bytes (every "languages/language" element's lcid
// and code, every "locale" element with a code whose parent has a key, with
// the element's text: its descendant text and CDATA in document order, text
// nodes that hold only blanks left out, as the platform's DOM drops them).
//
// It takes the plain form of the file only: no document type, no entity
// reference, no name in a namespace (and so no xml:space), no "&" in an
// attribute value, no carriage return (at a line's end the tree drops blanks
// that the events show). For a file of another form, and for one that does
// not parse, it gives null: the caller loads that file through the DOM,
// which also reports its errors.
//
// It gathers the texts of one language: once the language list has named
// the code of the id asked for, the texts of every other code are passed
// over (the document answers for that id only, CLanguageDocument::Answers).
// A file whose list does not name the id before its texts gives all of them.
//
// Lives on: any thread; keeps no state between calls.
#pragma once

#include "Framework/LanguageDocument.h"

#include <memory>
#include <string_view>

class CLanguageFileReader
{
public:
    // The document of the file's bytes for the language id (an lcid of its
    // list); null when the DOM has to read it.
    static std::shared_ptr<const CLanguageDocument> Read(std::string_view bytes, std::u16string_view languageId);
};
