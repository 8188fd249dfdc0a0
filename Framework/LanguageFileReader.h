// Reads the languages and texts of a language file (format in
// LanguageSupport.h) in one walk over its parsed tree, without the DOM's
// node objects and queries: the file is parsed by the platform's parser with
// the settings of every platform document, so the tree is the one a DOM
// document would hold for the same bytes, and the walk gathers what
// CLanguageDocument's queries gather from that DOM (every "languages/language"
// element's lcid and code, every "locale" element with a code whose parent has
// a key, with the element's text).
//
// It takes the plain form of the file only: no document type, no entity
// reference, no name in a namespace (and so no xml:space). For a file of
// another form, and for one that does not parse, it gives null: the caller
// loads that file through the DOM, which also reports its errors.
//
// Lives on: any thread; keeps no state.
#pragma once

#include "Framework/LanguageDocument.h"

#include <memory>
#include <string>
#include <string_view>

class CLanguageFileReader
{
public:
    // The document of the file's bytes; null when the DOM has to read it.
    // `url` names the file in the parser's reports.
    static std::shared_ptr<const CLanguageDocument> Read(std::string_view bytes, const std::string& url);
};
