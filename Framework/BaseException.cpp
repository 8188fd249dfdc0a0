/*
 * Captures failures of different kinds in one exception form, lengthens its position trail on the
 * way out and turns it into text, an HRESULT and COM error information. The constructors settle
 * the code, and GetMessage decides by that code whether the stored message, a translated text or a
 * built-in one is shown. Format and SetErrorInfo both take their message from there. The free
 * functions at the end make the position texts that go into the trail.
 */
#include "Framework/BaseException.h"

#include "Common/BstrText.h"
#include "Common/Conversions.h"
#include "Common/SharedText.h"
#include "Framework/ComErrorReport.h"
#include "Framework/DefaultErrorTextsImpl.h"
#include "Framework/ExceptionServices.h"
#include "Platform/ObjBase.h"
#include "Platform/OleAuto.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

namespace
{
const _bstr_t& LineFeed()
{
    static const _bstr_t text(u"\n");
    return text;
}

using kr70_common_detail::MakeBstr;
using kr70_common_detail::TextView;
} // namespace

// Many functions start with an empty one to capture into: its texts share
// the process's empty text instead of allocating three.
CBaseException::CBaseException()
    : m_trail(EmptyText()), m_description(EmptyText()), m_message(EmptyText()), m_code(ErrorNotSpecified),
      m_set(false)
{
}

// The message stays empty here, so with code 512 GetMessage answers an empty text.
CBaseException::CBaseException(const _bstr_t& position, WORD code, const _bstr_t& description)
    : m_trail(position), m_description(description), m_message(EmptyText()), m_code(code), m_set(true)
{
}

CBaseException::CBaseException(const _bstr_t& position, const _bstr_t& message, const _bstr_t& description)
    : m_trail(position), m_description(description), m_message(message), m_code(ErrorNotSpecified), m_set(true)
{
}

CBaseException::CBaseException(const _bstr_t& position, const _com_error& error)
    : m_trail(position), m_description(FormatComErrorReport(error)), m_message(EmptyText()), m_code(ErrorComWrapperException),
      m_set(true)
{
}

CBaseException::CBaseException(const _bstr_t& position, const std::exception& error)
    : m_trail(position), m_description(error.what()), m_message(EmptyText()), m_code(ErrorStandardException), m_set(true)
{
}

// Starts from a full copy, so code, message, description and set flag stay those of the caught
// exception; only the trail gains a line.
CBaseException::CBaseException(const _bstr_t& position, const CBaseException& caught) : CBaseException(caught)
{
    AddPosition(position);
}

CBaseException::CBaseException(const _bstr_t& position, const IBaseExceptionAdapter& adapter)
    : m_trail(position + LineFeed()), m_description(adapter.GetDescription()), m_message(EmptyText()),
      m_code(adapter.GetErrorCode()), m_set(true)
{
}

void CBaseException::AddPosition(const _bstr_t& position)
{
    m_trail = position + LineFeed() + m_trail;
}

_bstr_t CBaseException::GetErrorTextKey() const
{
    return _bstr_t(u"ERROR_TEXT_") + CConversions::to_string(static_cast<unsigned int>(m_code));
}

HRESULT CBaseException::GetHResult() const
{
    // Code 549 is 0x225, for example, and gives 0x80040225.
    return FrameworkErrorResult(m_code);
}

_bstr_t CBaseException::GetMessage() const
{
    if (m_code == ErrorNotSpecified)
        return m_message;
    _bstr_t translated(u"");
    if (LookUpErrorText(GetErrorTextKey(), translated))
        return translated;
    return GetDefaultErrorTexts().GetText(m_code);
}

// What is thrown is a plain CBaseException even when this object is of a derived class, since the
// copy takes the base part only. This object's own trail has grown as well.
void CBaseException::Rethrow(const _bstr_t& position)
{
    AddPosition(position);
    throw CBaseException(*this);
}

// With the format "%m: %d", the message "A" and the description "50%s", the marks are found at 0
// and 4. The walk puts in "A", then ": ", then "50%s", and the result is "A: 50%s". A second "%m"
// in the format is not located and stays as it stands.
_bstr_t CBaseException::Format(const _bstr_t& format) const
{
    struct Placeholder
    {
        const char16_t* mark;
        _bstr_t value;
        std::size_t at;
    };
    const std::u16string_view text = TextView(format);
    Placeholder placeholders[] = {{u"%m", GetMessage(), 0}, {u"%d", m_description, 0}, {u"%s", m_trail, 0}};
    for (Placeholder& p : placeholders)
        p.at = text.find(p.mark);

    // Every placeholder is found in the format itself; the values are put in by
    // one walk over it, so that no inserted text is searched again.
    std::u16string result;
    std::size_t from = 0;
    for (;;)
    {
        Placeholder* next = nullptr;
        // Picks the leftmost mark not yet passed. The value of from lies behind the last mark
        // replaced, which keeps that one from being taken twice.
        for (Placeholder& p : placeholders)
            if (p.at != std::u16string_view::npos && p.at >= from && (!next || p.at < next->at))
                next = &p;
        if (!next)
            break;
        result += text.substr(from, next->at - from);
        result += TextView(next->value);
        from = next->at + 2;
    }
    result += text.substr(from);
    return MakeBstr(result);
}

HRESULT CBaseException::SetErrorInfo(REFCLSID clsid, REFIID iid) const
{
    try
    {
        ICreateErrorInfoPtr create;
        if (SUCCEEDED(::CreateErrorInfo(&create)) && create)
        {
            create->SetGUID(iid);
            LPOLESTR progId = nullptr;
            if (SUCCEEDED(::ProgIDFromCLSID(clsid, &progId)) && progId)
            {
                create->SetSource(progId);
                ::CoTaskMemFree(progId);
            }
            _bstr_t description = GetMessage();
            create->SetDescription(static_cast<WCHAR*>(description));
            // CreateErrorInfo gives the interface for filling the object in; the thread's error
            // slot takes IErrorInfo, so the object is queried for it.
            IErrorInfoPtr info(create);
            if (info)
                ::SetErrorInfo(0, info);
        }
    }
    catch (...)
    {
        // The HRESULT is answered whether or not the error information exists.
    }
    return GetHResult();
}

_bstr_t FormatLocation(const _bstr_t& method, const _bstr_t& file, LONG line)
{
    std::u16string fileText(TextView(file));
    for (char16_t& c : fileText)
        if (c == u'/')
            c = u'\\';
    std::u16string text(TextView(method));
    text += u" (";
    text += fileText;
    text += u":";
    text += TextView(CConversions::to_string(static_cast<int>(line)));
    text += u")";
    return MakeBstr(text);
}

namespace
{
_bstr_t FormatPositionOf(std::u16string_view method, const char* file, LONG line)
{
    const std::string_view fileName(file != nullptr ? file : "");
    // A file name of other than ASCII characters takes the general way.
    for (const char c : fileName)
        if (static_cast<unsigned char>(c) >= 0x80)
            return FormatLocation(MakeBstr(method), _bstr_t(file), line);
    char digits[16];
    const std::to_chars_result number = std::to_chars(std::begin(digits), std::end(digits), static_cast<long>(line));
    const std::size_t digitCount = static_cast<std::size_t>(number.ptr - digits);
    const std::size_t length = method.size() + 2 + fileName.size() + 1 + digitCount + 1;
    BSTR raw = ::SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (raw == nullptr)
        throw _com_error(E_OUTOFMEMORY);
    WCHAR* out = raw;
    out = std::copy(method.begin(), method.end(), out);
    *out++ = u' ';
    *out++ = u'(';
    // Widening byte by byte is right for ASCII only, which the loop above has made sure of.
    for (const char c : fileName)
        *out++ = c == '/' ? u'\\' : static_cast<WCHAR>(c);
    *out++ = u':';
    for (std::size_t i = 0; i < digitCount; ++i)
        *out++ = static_cast<WCHAR>(digits[i]);
    *out = u')';
    // Hands the BSTR over without copying it; the _bstr_t frees it from now on.
    return _bstr_t(raw, false);
}
} // namespace

_bstr_t FormatPosition(const WCHAR* method, const char* file, LONG line)
{
    // A string view must not be built from a null pointer, so a null method becomes an empty name
    // and the text starts with " (".
    return FormatPositionOf(method != nullptr ? std::u16string_view(method) : std::u16string_view(), file, line);
}

_bstr_t FormatPosition(const _bstr_t& method, const char* file, LONG line)
{
    return FormatPositionOf(TextView(method), file, line);
}
