// The language table of the library; see LanguageSupport.h.
#pragma once

#include "Framework/LanguageSupport.h"
#include "Platform/MsXml.h"
#include "Platform/Threads.h"

#include <map>

class CLanguageSupportImpl : public CLanguageSupport
{
public:
    CLanguageSupportImpl();
    ~CLanguageSupportImpl() override;

    CLanguageSupportImpl(const CLanguageSupportImpl&) = delete;
    CLanguageSupportImpl& operator=(const CLanguageSupportImpl&) = delete;

    bool HasText(const _bstr_t& key) override;
    // Does nothing when the file and the language id equal those of the last load.
    void SetLanguageFromFile(const _bstr_t& file, const _bstr_t& languageId, bool keepTexts) override;
    void SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool keepTexts) override;
    _bstr_t GetText(const _bstr_t& key) override;
    // "ERROR_TEXT_" followed by the code in decimal.
    _bstr_t GetErrorTextKey(WORD code) override;
    _bstr_t GetLanguage() override;
    // Empties the table, the file and the language; the prefix stays.
    void Clear() override;
    void SetMissingTextPrefix(const _bstr_t& prefix) override;
    void SetText(const _bstr_t& key, const _bstr_t& text) override;
    // HasText and GetText in one step (one lock): true and the text when the
    // key is in the table, false (text untouched) when not.
    bool FindText(const _bstr_t& key, _bstr_t& text);

private:
    // Takes the texts of every locale element with the code whose parent has a key.
    void TakeTexts(IXMLDOMDocument2Ptr document, const _bstr_t& code);

    struct KeyLess
    {
        bool operator()(const _bstr_t& a, const _bstr_t& b) const;
    };
    using Table = std::map<_bstr_t, _bstr_t, KeyLess>;

    _bstr_t m_file{u""};
    _bstr_t m_language{u""};
    Table m_table;
    CRITICAL_SECTION m_lock;
    _bstr_t m_missingTextPrefix{u"##"};
};
