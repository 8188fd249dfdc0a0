/*
 * Answers the IXMLDOMParseError getters from one stored ParseFailure. The numeric getters test the
 * out pointer here and answer E_POINTER for null, while the text getters hand theirs on to
 * ReturnText, run inside Guarded.
 */
#include "Platform/Xml/DomParseError.h"

#include <new>

namespace kr70::xml
{
// The nothrow form gives null when the object cannot be allocated, so the result needs a test
// before use.
DomParseError* DomParseError::Create(const ParseFailure& failure) { return new (std::nothrow) DomParseError(failure); }

HRESULT DomParseError::get_errorCode(LONG* errorCode)
{
    if (!errorCode)
        return E_POINTER;
    *errorCode = m_failure.errorCode;
    return S_OK;
}

HRESULT DomParseError::get_url(BSTR* urlString) { return Guarded([&] { return ReturnText(m_failure.url, urlString); }); }

HRESULT DomParseError::get_reason(BSTR* reasonString)
{
    return Guarded([&] { return ReturnText(m_failure.reason, reasonString); });
}

HRESULT DomParseError::get_srcText(BSTR* sourceString)
{
    return Guarded([&] { return ReturnText(m_failure.srcText, sourceString); });
}

HRESULT DomParseError::get_line(LONG* lineNumber)
{
    if (!lineNumber)
        return E_POINTER;
    *lineNumber = m_failure.line;
    return S_OK;
}

HRESULT DomParseError::get_linepos(LONG* linePosition)
{
    if (!linePosition)
        return E_POINTER;
    *linePosition = m_failure.linepos;
    return S_OK;
}

HRESULT DomParseError::get_filepos(LONG* filePosition)
{
    if (!filePosition)
        return E_POINTER;
    *filePosition = m_failure.filepos;
    return S_OK;
}
} // namespace kr70::xml
