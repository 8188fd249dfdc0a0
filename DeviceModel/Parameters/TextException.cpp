/*
 * Converts a _bstr_t to UTF-8 for exceptions, whose messages are 8-bit strings.
 */
#include "DeviceModel/Parameters/TextException.h"

#include "Platform/WideText.h"

std::string NarrowText(const _bstr_t& text)
{
    return WideToUtf8(static_cast<const WCHAR*>(text));
}

CTextException::CTextException(const _bstr_t& text) : m_text(NarrowText(text)) {}
