/*
 * Keeps a method page as an XML document and turns the control's reply into an answer code. The
 * constructor loads an empty page for derived classes to fill, and GetPageXml gives its text for
 * sending. SetResponse then replaces the whole document with the answer, which GetResponseValue
 * reads afterwards. The free helpers at the end prepare message text for the page layouts.
 */
#include "DeviceModel/Methods/BuiltInUIBase.h"

#include "Framework/LanguageSupport.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"

#include <string>

namespace
{
std::u16string Chars(const _bstr_t& text)
{
    // An empty _bstr_t can hold a null pointer, which std::u16string must not be given.
    return text.length() == 0 ? std::u16string() : std::u16string(static_cast<const WCHAR*>(text), text.length());
}

// The page writers look up ControlData and Response by name and set attributes on them, so both
// elements have to exist from the start.
constexpr WCHAR kPageTemplate[] = u"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t<ControlData>\t"
                                  u"</ControlData>\t<Response>\t</Response></MethodPage>";

LONG AnswerCode(const _bstr_t& clicked)
{
    const std::u16string text = Chars(clicked);
    if (text == u"cancel")
        return CBuiltInUIBase::AnswerCancel;
    if (text == u"ok")
        return CBuiltInUIBase::AnswerOk;
    if (text == u"yes")
        return CBuiltInUIBase::AnswerYes;
    if (text == u"No")
        return CBuiltInUIBase::AnswerNo;
    return CBuiltInUIBase::AnswerOther;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
}

CBuiltInUIBase::CBuiltInUIBase(const _bstr_t& title)
    : m_document(GetXMLLoader()->LoadFromString(_bstr_t(kPageTemplate), false, GetNullNamespaceManager())),
      m_title(title)
{
}

CBuiltInUIBase::~CBuiltInUIBase() = default;

_bstr_t CBuiltInUIBase::GetPageXml()
{
    if (!m_document)
        throw _com_error(E_POINTER);
    return m_document->Getxml();
}

void CBuiltInUIBase::SetResponse(const _bstr_t& answer)
{
    // Loaded into a local first: if the load throws, m_document and m_answerCode keep their old
    // values.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(answer, false, GetNullNamespaceManager());
    m_document = document;
    IXMLDOMNodePtr clicked = m_document->selectSingleNode(_bstr_t(u"//@clicked"));
    m_answerCode = AnswerCode(clicked ? clicked->Gettext() : _bstr_t(u""));
}

_bstr_t CBuiltInUIBase::GetResponseValue()
{
    IXMLDOMNodePtr value = m_document ? m_document->selectSingleNode(_bstr_t(u"//Response/Value/@value")) : nullptr;
    if (!value)
        throw _com_error(E_POINTER);
    return value->Gettext();
}

_bstr_t CBuiltInUIBase::GetTrimmedTitleText() const
{
    const _bstr_t text = GetText(m_title);
    std::u16string value = Chars(text);
    std::size_t begin = 0;
    while (begin < value.size() && IsBlank(value[begin]))
        ++begin;
    std::size_t end = value.size();
    // For a title of blanks only, end > begin stops at an empty range and keeps end - 1 from
    // wrapping below zero.
    while (end > begin && IsBlank(value[end - 1]))
        --end;
    return _bstr_t(value.substr(begin, end - begin).c_str());
}

_bstr_t StripLeadingNewline(const _bstr_t& text)
{
    if (text.length() != 0 && static_cast<const WCHAR*>(text)[0] == u'\n')
        return _bstr_t(static_cast<const WCHAR*>(text) + 1);
    return text;
}

ULONG CountLines(const _bstr_t& text)
{
    // "A\nB" gives 2, which the delay page turns into a height of 20 * 2 = 40. A closing line feed
    // counts as well, and empty text gives 1.
    ULONG lines = 1;
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    for (UINT i = 0; i < text.length(); ++i)
        if (chars[i] == u'\n')
            ++lines;
    return lines;
}
