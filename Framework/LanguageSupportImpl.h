// The language table of the library; see LanguageSupport.h.
#pragma once

#include "Framework/LanguageSupport.h"
#include "Framework/LanguageTexts.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/MsXml.h"
#include "Platform/Threads.h"

#include <map>
#include <memory>
#include <vector>

class CLanguageDocument;

class CLanguageSupportImpl : public CLanguageSupport, public Threading::CThreadContext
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

    using Texts = std::shared_ptr<const CLanguageTexts>;
    // What the table's answers are made of, for a cache of what is built from
    // its texts: two tables with equal identities answer every key alike,
    // whatever either does later (the languages are immutable and held here).
    // A table that holds texts set one by one has none (`shareable` false):
    // what it answers is its own.
    struct Identity
    {
        bool shareable = false;
        std::vector<Texts> languages;
        _bstr_t missingTextPrefix;
        bool operator==(const Identity& other) const;
    };
    Identity GetIdentity() const;

private:

    // The texts of the language in the document; 520 at `position` when its list does not hold it.
    static Texts TextsOf(const CLanguageDocument& document, const _bstr_t& languageId, const WCHAR* position);
    // Puts the language's texts before those loaded earlier (after Clear
    // unless `keepTexts`); the texts set one by one that it defines go.
    void Take(Texts texts, bool keepTexts, const _bstr_t& file, const _bstr_t& languageId);
    // Under the lock.
    bool Lookup(const _bstr_t& key, _bstr_t* text) const KR70_REQUIRES(m_lock);
    void ClearLocked() KR70_REQUIRES(m_lock);

    struct KeyLess
    {
        using is_transparent = void;
        bool operator()(const _bstr_t& a, const _bstr_t& b) const;
    };
    using Table = std::map<_bstr_t, _bstr_t, KeyLess>;

    _bstr_t m_file KR70_GUARDED_BY(m_lock){u""};
    _bstr_t m_language KR70_GUARDED_BY(m_lock){u""};
    // The languages loaded, the latest first: a key is looked up in each in turn.
    std::vector<Texts> m_languages KR70_GUARDED_BY(m_lock);
    // Texts set one by one (SetText); they win over the languages loaded before.
    Table m_table KR70_GUARDED_BY(m_lock);
    mutable CRITICAL_SECTION m_lock;
    _bstr_t m_missingTextPrefix KR70_GUARDED_BY(m_lock){u"##"};
};
