/*
 * Answers a key from the texts set one by one first, then from the loaded languages, the latest
 * first. A load gets its language's texts without holding the table's lock and then hands them to
 * Take, which makes the whole change under one lock; a load that throws earlier has changed
 * nothing. GetLanguageSupport chooses between the calling thread's table and the process-wide one,
 * and its first call also connects the framework exception's texts to these tables.
 */
#include "Framework/LanguageSupportImpl.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/ExceptionServices.h"
#include "Framework/LanguageDocument.h"
#include "Framework/LanguageFileCache.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLLoaderImpl.h"
#include "Platform/MsXml.h"
#include "Platform/WideText.h"

#include <algorithm>
#include <string_view>

namespace
{
// The view borrows the characters, so it must not outlive the text it was made from.
std::u16string_view View(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars ? std::u16string_view(chars, text.length()) : std::u16string_view();
}

// Texts equal by content (a null and an empty text are equal).
bool SameText(const _bstr_t& a, const _bstr_t& b)
{
    return View(a) == View(b);
}

_bstr_t NewText(std::u16string_view text)
{
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (copy == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    // False hands the allocated string over without a copy; the _bstr_t frees it.
    return _bstr_t(copy, false);
}

// Error texts of the framework exception come from the current language of
// the calling thread (its DTM object's, else the process-wide table's).
class CLanguageErrorTextSource final : public IErrorTextSource
{
public:
    CLanguageErrorTextSource() { SetErrorTextSource(this); }
    ~CLanguageErrorTextSource() override
    {
        // The only way to learn which source is installed is to swap it out, so one that replaced
        // this object is put back afterwards.
        IErrorTextSource* previous = SetErrorTextSource(nullptr);
        if (previous != this)
            SetErrorTextSource(previous);
    }

    bool LookUpText(const _bstr_t& key, _bstr_t& text) override { return GetLanguageSupport()->FindText(key, text); }
};

CLanguageSupportImpl* ProcessWideTable()
{
    static CLanguageSupportImpl table;
    // Built after the table and so destroyed before it: the source is uninstalled while the table
    // still exists.
    static CLanguageErrorTextSource errorTexts;
    return &table;
}
} // namespace

bool CLanguageSupportImpl::KeyLess::operator()(const _bstr_t& a, const _bstr_t& b) const
{
    // Compares by character code, so keys are case-sensitive, and a null key and an empty one are
    // the same entry.
    return View(a) < View(b);
}

CLanguageSupportImpl::CLanguageSupportImpl()
{
    InitializeCriticalSection(&m_lock);
}

CLanguageSupportImpl::~CLanguageSupportImpl()
{
    DeleteCriticalSection(&m_lock);
}

bool CLanguageSupportImpl::Lookup(const _bstr_t& key, _bstr_t* text) const
{
    const auto set = m_table.find(key);
    if (set != m_table.end())
    {
        if (text != nullptr)
            *text = set->second;
        return true;
    }
    const std::u16string_view wanted = View(key);
    std::u16string_view found;
    for (const Texts& language : m_languages)
        if (language->Find(wanted, found))
        {
            // The found view points into the shared texts; the caller gets a copy that stays valid
            // after the lock is released.
            if (text != nullptr)
                *text = NewText(found);
            return true;
        }
    return false;
}

bool CLanguageSupportImpl::HasText(const _bstr_t& key)
{
    Threading::CAutoLock lock(&m_lock);
    return Lookup(key, nullptr);
}

bool CLanguageSupportImpl::FindText(const _bstr_t& key, _bstr_t& text)
{
    Threading::CAutoLock lock(&m_lock);
    return Lookup(key, &text);
}

_bstr_t CLanguageSupportImpl::GetText(const _bstr_t& key)
{
    Threading::CAutoLock lock(&m_lock);
    _bstr_t text;
    if (Lookup(key, &text))
        return text;
    // With the prefix "##", an unknown key ABC reads as "##ABC".
    return m_missingTextPrefix + key;
}

bool CLanguageSupportImpl::Identity::operator==(const Identity& other) const
{
    // Languages compare by pointer and in order: the same two loaded in the other order differ,
    // since the first one wins a key both define. An identity that is not shareable equals none,
    // not even itself.
    return shareable && other.shareable && languages == other.languages &&
           View(missingTextPrefix) == View(other.missingTextPrefix);
}

CLanguageSupportImpl::Identity CLanguageSupportImpl::GetIdentity() const
{
    Threading::CAutoLock lock(&m_lock);
    Identity identity;
    identity.shareable = m_table.empty();
    if (identity.shareable)
    {
        identity.languages = m_languages;
        identity.missingTextPrefix = m_missingTextPrefix;
    }
    return identity;
}

_bstr_t CLanguageSupportImpl::GetErrorTextKey(WORD code)
{
    WCHAR key[32];
    swprintf_s(key, u"ERROR_TEXT_%ld", static_cast<LONG>(code));
    return _bstr_t(key);
}

_bstr_t CLanguageSupportImpl::GetLanguage()
{
    Threading::CAutoLock lock(&m_lock);
    return m_language;
}

void CLanguageSupportImpl::ClearLocked()
{
    m_languages.clear();
    m_table.clear();
    // Forgetting the file matters as much as dropping the texts: otherwise loading the same file
    // again would return early and leave the table empty.
    m_file = u"";
    m_language = u"";
}

void CLanguageSupportImpl::Clear()
{
    Threading::CAutoLock lock(&m_lock);
    ClearLocked();
}

void CLanguageSupportImpl::SetMissingTextPrefix(const _bstr_t& prefix)
{
    Threading::CAutoLock lock(&m_lock);
    m_missingTextPrefix = prefix;
}

void CLanguageSupportImpl::SetText(const _bstr_t& key, const _bstr_t& text)
{
    Threading::CAutoLock lock(&m_lock);
    m_table[key] = text;
}

CLanguageSupportImpl::Texts CLanguageSupportImpl::TextsOf(const CLanguageDocument& document,
                                                          const _bstr_t& languageId, const WCHAR* position)
{
    Texts texts = document.TextsOf(View(languageId));
    if (!texts)
        throw CBaseException(KR70_POSITION(position), ErrorLanguageNotSupported, languageId);
    return texts;
}

// With keepTexts, taking A into the list B, A first removes the old A and then puts it in front,
// giving A, B.
void CLanguageSupportImpl::Take(Texts texts, bool keepTexts, const _bstr_t& file, const _bstr_t& languageId)
{
    Threading::CAutoLock lock(&m_lock);
    if (!keepTexts)
        ClearLocked();
    // The same texts loaded before are hidden by these in every key: they go.
    std::erase(m_languages, texts);
    // Lookup asks m_table first, so an entry left here would hide the new language's text for that
    // key.
    for (auto it = m_table.begin(); it != m_table.end();)
        it = texts->Contains(View(it->first)) ? m_table.erase(it) : std::next(it);
    // The move comes last because the steps above still read the texts.
    m_languages.insert(m_languages.begin(), std::move(texts));
    m_file = file;
    m_language = languageId;
}

void CLanguageSupportImpl::SetLanguageFromFile(const _bstr_t& file, const _bstr_t& languageId, bool keepTexts)
{
    {
        // The lock covers only this test, so lookups on other threads go on while the file is
        // read. When two threads load at once, the later Take decides.
        Threading::CAutoLock lock(&m_lock);
        if (SameText(file, m_file) && SameText(languageId, m_language))
            return;
    }
    try
    {
        const std::shared_ptr<const CLanguageDocument> document = CLanguageFileCache::Instance().Get(file, languageId);
        Take(TextsOf(*document, languageId, u"CLanguageSupportImpl::SetLanguageFromFile"), keepTexts, file, languageId);
    }
    KR70_CATCH_RETHROW(u"CLanguageSupportImpl::SetLanguageFromFile")
}

void CLanguageSupportImpl::SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool keepTexts)
{
    try
    {
        CXMLLoaderImpl loader;
        const CLanguageDocument document(loader.LoadFromString(xml, false));
        // The empty file name keeps a later load of a named file from being mistaken for a repeat,
        // even for the same language.
        Take(TextsOf(document, languageId, u"CLanguageSupportImpl::SetLanguageFromString"), keepTexts, _bstr_t(u""),
             languageId);
    }
    KR70_CATCH_RETHROW(u"CLanguageSupportImpl::SetLanguageFromString")
}

CLanguageSupportImpl* GetLanguageSupport()
{
    // Called even when the thread has its own table, because this call installs the error text
    // source. A thread context that is missing or is no language table falls through to the
    // process-wide one.
    CLanguageSupportImpl* processWide = ProcessWideTable();
    if (auto* own = dynamic_cast<CLanguageSupportImpl*>(Threading::CurrentThreadContext()))
        return own;
    return processWide;
}

_bstr_t GetText(const _bstr_t& key)
{
    return GetLanguageSupport()->GetText(key);
}
