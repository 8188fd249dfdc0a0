#include "Framework/LanguageSupportImpl.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/ExceptionServices.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLLoaderImpl.h"
#include "Platform/MsXml.h"
#include "Platform/WideText.h"

#include <string_view>

namespace
{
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

_bstr_t AttributeOf(IXMLDOMNodePtr element, const WCHAR* name, bool& found)
{
    const _variant_t value = IXMLDOMElementPtr(element)->getAttribute(name);
    found = value.vt == VT_BSTR;
    return found ? _bstr_t(value) : _bstr_t(u"");
}

// The code of the language whose lcid attribute is `languageId`. The frame's
// id is compared in code, never put into a query, so no text can change the query.
bool FindLanguageCode(IXMLDOMDocument2Ptr document, const _bstr_t& languageId, _bstr_t& code)
{
    IXMLDOMNodeListPtr languages = document->selectNodes(u"//languages/language");
    for (IXMLDOMNodePtr language = languages->nextNode(); language != nullptr; language = languages->nextNode())
    {
        bool hasLcid = false;
        const _bstr_t lcid = AttributeOf(language, u"lcid", hasLcid);
        if (!hasLcid || !SameText(lcid, languageId))
            continue;
        bool hasCode = false;
        code = AttributeOf(language, u"code", hasCode);
        if (hasCode)
            return true;
    }
    return false;
}

// Error texts of the framework exception come from the current language.
class CLanguageErrorTextSource final : public IErrorTextSource
{
public:
    explicit CLanguageErrorTextSource(CLanguageSupportImpl* table) : m_table(table) { SetErrorTextSource(this); }
    ~CLanguageErrorTextSource() override
    {
        IErrorTextSource* previous = SetErrorTextSource(nullptr);
        if (previous != this)
            SetErrorTextSource(previous);
    }

    bool LookUpText(const _bstr_t& key, _bstr_t& text) override { return m_table->FindText(key, text); }

private:
    CLanguageSupportImpl* m_table;
};
} // namespace

bool CLanguageSupportImpl::KeyLess::operator()(const _bstr_t& a, const _bstr_t& b) const
{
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

bool CLanguageSupportImpl::HasText(const _bstr_t& key)
{
    Threading::CAutoLock lock(&m_lock);
    return m_table.find(key) != m_table.end();
}

bool CLanguageSupportImpl::FindText(const _bstr_t& key, _bstr_t& text)
{
    Threading::CAutoLock lock(&m_lock);
    const auto found = m_table.find(key);
    if (found == m_table.end())
        return false;
    text = found->second;
    return true;
}

_bstr_t CLanguageSupportImpl::GetText(const _bstr_t& key)
{
    Threading::CAutoLock lock(&m_lock);
    const auto found = m_table.find(key);
    if (found != m_table.end())
        return found->second;
    return m_missingTextPrefix + key;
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

void CLanguageSupportImpl::Clear()
{
    Threading::CAutoLock lock(&m_lock);
    m_table.clear();
    m_file = u"";
    m_language = u"";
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

void CLanguageSupportImpl::SetLanguageFromFile(const _bstr_t& file, const _bstr_t& languageId, bool keepTexts)
{
    Threading::CAutoLock lock(&m_lock);
    if (SameText(file, m_file) && SameText(languageId, m_language))
        return;
    try
    {
        CXMLLoaderImpl loader;
        IXMLDOMDocument2Ptr document = loader.LoadFromFile(file, true);
        if (document == nullptr)
            throw CBaseException(KR70_POSITION(u"CLanguageSupportImpl::SetLanguage"), ErrorMissingResource,
                                 loader.GetLastError());
        _bstr_t code;
        if (!FindLanguageCode(document, languageId, code))
            throw CBaseException(KR70_POSITION(u"CLanguageSupportImpl::SetLanguage"), ErrorLanguageNotSupported,
                                 languageId);
        if (!keepTexts)
            Clear();
        TakeTexts(document, code);
        m_file = file;
        m_language = languageId;
    }
    KR70_CATCH_RETHROW(u"CLanguageSupportImpl::SetLanguageFromFile")
}

void CLanguageSupportImpl::SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool keepTexts)
{
    Threading::CAutoLock lock(&m_lock);
    try
    {
        CXMLLoaderImpl loader;
        IXMLDOMDocument2Ptr document = loader.LoadFromString(xml, false);
        _bstr_t code;
        if (!FindLanguageCode(document, languageId, code))
            throw CBaseException(KR70_POSITION(u"CLanguageSupportImpl::SetLanguageFromString"),
                                 ErrorLanguageNotSupported, languageId);
        if (!keepTexts)
            Clear();
        TakeTexts(document, code);
        m_file = u"";
        m_language = languageId;
    }
    KR70_CATCH_RETHROW(u"CLanguageSupportImpl::SetLanguageFromString")
}

void CLanguageSupportImpl::TakeTexts(IXMLDOMDocument2Ptr document, const _bstr_t& code)
{
    // Every locale element is read and its code compared here, rather than
    // putting the code from the file into a query.
    IXMLDOMNodeListPtr locales = document->selectNodes(u"//locale");
    for (IXMLDOMNodePtr locale = locales->nextNode(); locale != nullptr; locale = locales->nextNode())
    {
        bool hasCode = false;
        if (!SameText(AttributeOf(locale, u"code", hasCode), code) || !hasCode)
            continue;
        IXMLDOMNodePtr key = locale->selectSingleNode(u"../@key");
        if (key != nullptr)
            SetText(key->Gettext(), locale->Gettext());
    }
}

CLanguageSupportImpl* GetLanguageSupport()
{
    static CLanguageSupportImpl table;
    static CLanguageErrorTextSource errorTexts(&table);
    return &table;
}

_bstr_t GetText(const _bstr_t& key)
{
    return GetLanguageSupport()->GetText(key);
}
