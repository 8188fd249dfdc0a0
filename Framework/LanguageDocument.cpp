/*
 * Turns a parsed language file, or the lists a reader gathered, into one shared text table per
 * language code. Both constructors fill the language list first, because KeepTexts walks it to
 * decide which tables to build. Lookups then go in two steps, from language id to code and from
 * code to table.
 */
#include "Framework/LanguageDocument.h"

namespace
{
// The view borrows the characters, so it must not outlive the _bstr_t; a null string gives an
// empty view.
std::u16string_view View(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars ? std::u16string_view(chars, text.length()) : std::u16string_view();
}

// The attribute's value; false when the element does not have it.
bool AttributeOf(IXMLDOMNodePtr node, const WCHAR* name, std::u16string& value)
{
    IXMLDOMElementPtr element(node);
    // Null also for a node that is no element, such as the document node above a root locale.
    if (element == nullptr)
        return false;
    const _variant_t attribute = element->getAttribute(name);
    // A missing attribute comes back as a variant that holds no string; an empty attribute still
    // counts as present.
    if (attribute.vt != VT_BSTR)
        return false;
    value = View(_bstr_t(attribute));
    return true;
}
} // namespace

CLanguageDocument::CLanguageDocument(IXMLDOMDocument2Ptr document)
{
    // The ids and codes of the file are compared in code, never put into a query.
    IXMLDOMNodeListPtr languages = document->selectNodes(u"//languages/language");
    for (IXMLDOMNodePtr language = languages->nextNode(); language != nullptr; language = languages->nextNode())
    {
        std::u16string lcid;
        std::u16string code;
        if (AttributeOf(language, u"lcid", lcid) && AttributeOf(language, u"code", code))
            m_languages.emplace_back(std::move(lcid), std::move(code));
    }

    // Every locale element, in document order, whose parent has a key: a
    // later entry of the same key and code wins.
    TextsByCode texts;
    IXMLDOMNodeListPtr locales = document->selectNodes(u"//locale");
    for (IXMLDOMNodePtr locale = locales->nextNode(); locale != nullptr; locale = locales->nextNode())
    {
        std::u16string code;
        std::u16string key;
        if (!AttributeOf(locale, u"code", code) || !AttributeOf(locale->GetparentNode(), u"key", key))
            continue;
        texts[code].insert_or_assign(std::move(key), std::u16string(View(locale->Gettext())));
    }
    KeepTexts(texts, nullptr);
}

CLanguageDocument::CLanguageDocument(Languages languages, const TextsByCode& texts, const std::u16string* onlyCode)
    : m_languages(std::move(languages)), m_oneCode(onlyCode != nullptr)
{
    KeepTexts(texts, onlyCode);
}

void CLanguageDocument::KeepTexts(const TextsByCode& texts, const std::u16string* onlyCode)
{
    for (const auto& [lcid, code] : m_languages)
    {
        // Languages may share a code: with 1033/en and 2057/en listed, the second finds the table
        // already built and both ids get the same one.
        if (m_textsByCode.count(code) != 0 || (onlyCode != nullptr && code != *onlyCode))
            continue;
        const auto found = texts.find(code);
        // A listed code without any texts gets an empty table, so TextsOf returns null only for an
        // unlisted id or a code left out by onlyCode.
        m_textsByCode.emplace(code, std::make_shared<const CLanguageTexts>(
                                        found != texts.end() ? found->second : CLanguageTexts::Source()));
    }
}

const std::u16string* CLanguageDocument::CodeOf(std::u16string_view languageId) const
{
    for (const auto& [lcid, code] : m_languages)
        if (lcid == languageId)
            return &code;
    return nullptr;
}

std::shared_ptr<const CLanguageTexts> CLanguageDocument::TextsOf(std::u16string_view languageId) const
{
    const std::u16string* code = CodeOf(languageId);
    if (code == nullptr)
        return nullptr;
    const auto found = m_textsByCode.find(*code);
    return found != m_textsByCode.end() ? found->second : nullptr;
}

// With 1031/de and 1033/en listed and only de kept, 1031 gives true, 1033 false, and an unlisted
// 1036 true.
bool CLanguageDocument::Answers(std::u16string_view languageId) const
{
    const std::u16string* code = CodeOf(languageId);
    return !m_oneCode || code == nullptr || m_textsByCode.count(*code) != 0;
}
