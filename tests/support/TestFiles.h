// Files and texts of the tests: paths below the source tree, whole-file
// reads and writes, the sample FDT documents of tests/data/fdt and UTF-8
// views of BSTR texts.
#pragma once

#include "Platform/ComDef.h"

#include <string>

namespace testsupport
{

// A path below the source tree's root.
std::string SourcePath(const std::string& relative);
// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file's content.
void WriteFile(const std::string& path, const std::string& text);
// A UTF-8 file as text; a missing or empty file fails the test.
_bstr_t ReadText(const std::string& path);
// A sample document of tests/data/fdt as text; a missing one fails the test.
_bstr_t SampleDocument(const std::string& name);

// The text in UTF-8; empty for a null text.
inline std::string Utf8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

// The text in UTF-16; empty for a null text.
inline std::u16string Utf16(const _bstr_t& text)
{
    return text.length() ? std::u16string(static_cast<const WCHAR*>(text), text.length()) : std::u16string();
}

// Takes over a BSTR answered by a call and returns it in UTF-8.
inline std::string TakeUtf8(BSTR text) { return Utf8(_bstr_t(text, false)); }

} // namespace testsupport
