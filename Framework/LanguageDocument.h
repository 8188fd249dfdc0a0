// The languages of one language file or text (format in LanguageSupport.h):
// its language list and, for every language code, the texts of that code,
// read in one pass over the document's locale elements. A document read for
// one language (CLanguageFileReader) holds the texts of that language's code
// only: it answers for that language and for ids its list does not hold, and
// a caller asks the file again for any other (Answers).
//
// Lives on: any thread. Immutable after construction; the texts are shared
// with every language table that shows them.
#pragma once

#include "Framework/LanguageTexts.h"
#include "Platform/MsXml.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CLanguageDocument
{
public:
    // lcid and code of each language element, in document order.
    using Languages = std::vector<std::pair<std::u16string, std::u16string>>;
    // For every code, the texts by key.
    using TextsByCode = std::map<std::u16string, CLanguageTexts::Source, std::less<>>;

    // Failing parser calls raise _com_error.
    explicit CLanguageDocument(IXMLDOMDocument2Ptr document);
    // From what a reader of the file gathered (CLanguageFileReader): the
    // texts of every listed code, or with `onlyCode` those of that code alone.
    CLanguageDocument(Languages languages, const TextsByCode& texts, const std::u16string* onlyCode = nullptr);

    CLanguageDocument(const CLanguageDocument&) = delete;
    CLanguageDocument& operator=(const CLanguageDocument&) = delete;

    // The texts of the language whose lcid is `languageId` (the first
    // language element with that lcid and a code); null when the list has none.
    // A document read for one language gives null for a listed language of
    // another code as well: ask Answers first.
    std::shared_ptr<const CLanguageTexts> TextsOf(std::u16string_view languageId) const;
    // Whether TextsOf tells the truth for the id: the document holds every
    // code, or the id's code, or its list has no such id.
    bool Answers(std::u16string_view languageId) const;

private:
    void KeepTexts(const TextsByCode& texts, const std::u16string* onlyCode);
    // The code of the first listed language with the id; null when none.
    const std::u16string* CodeOf(std::u16string_view languageId) const;

    Languages m_languages; // lcid, code; document order
    std::map<std::u16string, std::shared_ptr<const CLanguageTexts>, std::less<>> m_textsByCode;
    // Only the texts of one code were kept.
    bool m_oneCode = false;
};
