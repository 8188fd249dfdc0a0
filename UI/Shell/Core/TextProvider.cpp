/*
 * Finds the texts of the user interface, asking the host first. Lookups by key, by id and by
 * translation all go through AskHost, which uses whichever service has been set. They differ in
 * what stands in for a missing answer: the marked key, the built-in English text, or the text
 * passed in. A leading ## marks a text as unknown throughout.
 */
#include "UI/Shell/Core/TextProvider.h"

#include <map>

#include "Common/Conversions.h"

namespace
{
constexpr WCHAR kUnknownMark[] = u"##";
constexpr WCHAR kUiTextPrefix[] = u"UI_TEXT_";

// The built-in English UI texts (ids 2 and 12 have none). Built on first use,
// once for the library, and never changed after.
const std::map<LONG, const WCHAR*>& DefaultTexts()
{
    // Placeholders such as {min} and {step} are returned as they stand; nothing here fills them
    // in.
    static const std::map<LONG, const WCHAR*> texts = {
        {0, u"Connected"},
        {1, u"Disconnected"},
        {3, u"ValidModified"},
        {4, u"InvalidModified"},
        {5, u"AllDataLoaded"},
        {6, u"Default"},
        {7, u"Communication with device is in progress"},
        {8, u"Data set"},
        {9, u"Data set locked"},
        {10, u"Device"},
        {11, u"Device locked"},
        {13, u"Failure"},
        {14, u"Functional check"},
        {15, u"Off specification"},
        {16, u"Maintenance required"},
        {17, u"OK"},
        {18, u"Diagnosis deactivated"},
        {19, u"Unknown validation error"},
        {20, u"Numeric value must be within {min} and {max}"},
        {21, u"String length must be within {min} and {max}"},
        {22, u"Input is not a valid whole number"},
        {23, u"Input is not a valid floating number"},
        {24, u"Input value must be divisible by {step}"},
        {25, u"Data modified in device"},
        {26, u"Direct mode"},
        {27, u"This button is currently disabled!"},
        {28, u"Value is not available!"},
        {29, u"This value is read from device periodically!"},
        {30, u"This value is modified!"},
    };
    return texts;
}

// Id 20 becomes UI_TEXT_20.
_bstr_t UiTextKey(LONG id)
{
    return _bstr_t(kUiTextPrefix) + CConversions::to_string(static_cast<int>(id));
}
} // namespace

CTextProvider::CTextProvider()
{
    FillDefaultTexts();
}

void CTextProvider::FillDefaultTexts()
{
    // Called only to build the shared table at construction instead of at the first lookup.
    DefaultTexts();
}

_bstr_t CTextProvider::GetTextByKey(const _bstr_t& key)
{
    _bstr_t text;
    // The result is not needed: for an unknown key `text` already holds ## and the key, which
    // keeps the gap visible.
    GetHostText(key, text);
    return text;
}

_bstr_t CTextProvider::GetTextById(LONG id)
{
    _bstr_t text;
    if (GetHostText(UiTextKey(id), text))
        return text;
    return GetDefaultText(id);
}

_bstr_t CTextProvider::Translate(const _bstr_t& text)
{
    _bstr_t answer = text;
    AskHost(text, answer);
    const WCHAR* chars = static_cast<const WCHAR*>(answer);
    // The length is tested first, so an empty answer is never indexed.
    if (answer.length() >= 2 && chars[0] == u'#' && chars[1] == u'#')
        return text;
    return answer;
}

bool CTextProvider::GetHostText(const _bstr_t& key, _bstr_t& text)
{
    const _bstr_t unknown = _bstr_t(kUnknownMark) + key;
    // Preset to the mark, so that no service, a failed call and a host that itself answers ##key
    // all compare equal and count as unknown.
    text = unknown;
    AskHost(key, text);
    return text != unknown;
}

_bstr_t CTextProvider::GetDefaultText(LONG id)
{
    const auto& texts = DefaultTexts();
    const auto found = texts.find(id);
    if (found != texts.end())
        return _bstr_t(found->second);
    // Id 2, which has no built-in text, gives ##UI_TEXT_2.
    return _bstr_t(kUnknownMark) + UiTextKey(id);
}

void CTextProvider::SetControlServices(IDTMControlServices* services)
{
    m_controlServices = services;
}

void CTextProvider::SetBaseServices(IDTMBaseServices* services)
{
    m_baseServices = services;
}

bool CTextProvider::AskHost(const _bstr_t& key, _bstr_t& text)
{
    BSTR answer = nullptr;
    HRESULT hr = E_FAIL;
    // Control services take precedence; if their call fails, the base services are not asked.
    if (m_controlServices != nullptr)
        hr = m_controlServices->_GetText(key, &answer);
    else if (m_baseServices != nullptr)
        hr = m_baseServices->_GetText(key, &answer);
    else
        return false;
    if (FAILED(hr))
    {
        SysFreeString(answer);
        return false;
    }
    // With false the wrapper takes over the BSTR without copying it and frees it later, so it must
    // not be freed here.
    text = _bstr_t(answer, false);
    return true;
}
