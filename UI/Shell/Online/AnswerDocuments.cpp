/*
 * Compares the text with the one kept for the key and loads the XML only when they differ; the
 * result of the load decides whether the entry is replaced or dropped.
 */
#include "UI/Shell/Online/AnswerDocuments.h"

#include "Common/GlobalUtilities.h"

#include <string_view>

IXMLDOMDocument2Ptr CAnswerDocuments::Parse(LONG key, const _bstr_t& text)
{
    EAnswerSource source = EAnswerSource::Parsed;
    return Parse(key, text, source);
}

IXMLDOMDocument2Ptr CAnswerDocuments::Parse(LONG key, const _bstr_t& text, EAnswerSource& source)
{
    source = EAnswerSource::Kept;
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    // A null _bstr_t becomes an empty view, so it compares like an empty text.
    const std::u16string_view given = chars != nullptr ? std::u16string_view(chars, text.length()) : std::u16string_view();
    const auto found = m_entries.find(key);
    if (found != m_entries.end() && found->second.text == given)
        return found->second.document;
    source = EAnswerSource::Parsed;
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(text);
    if (document == nullptr)
    {
        // The earlier document goes too, so asking for its text again parses it anew.
        if (found != m_entries.end())
            m_entries.erase(found);
        return nullptr;
    }
    Entry& entry = m_entries[key];
    entry.text.assign(given);
    entry.document = document;
    return document;
}
