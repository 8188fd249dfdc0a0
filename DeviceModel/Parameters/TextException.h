// A standard exception that carries a text: the parameter model's failures
// that callers show or compare ("Parameter is unknown", translated error
// texts). A default-constructed one has no text, as the unsupported-operation
// failures of the value wrappers.
#pragma once

#include "Platform/ComDef.h"

#include <exception>
#include <string>

class CTextException : public std::exception
{
public:
    CTextException() = default;
    explicit CTextException(std::string text) : m_text(std::move(text)) {}
    // The text narrowed to 8-bit (UTF-8).
    explicit CTextException(const _bstr_t& text);

    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// The text narrowed to 8-bit (UTF-8), for standard exception messages.
std::string NarrowText(const _bstr_t& text);
