// Small text helpers of the test frame's calls into the DTM: an owned BSTR
// for an in-argument, the take-over of an out-BSTR, the text of an XML node
// and a list joined by commas.
//
// Used on: the frame thread.
#pragma once

#include "Console.h"

#include "Platform/MsXml.h"
#include "Platform/OleAuto.h"

#include <string>
#include <vector>

namespace testframe
{

// An owned BSTR for an in-argument.
class Text
{
public:
    explicit Text(const std::u16string& text)
        : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    ~Text() { SysFreeString(m_text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

// Takes over an out-BSTR.
inline std::u16string Take(BSTR& text)
{
    std::u16string out = text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
    SysFreeString(text);
    text = nullptr;
    return out;
}

inline std::string NodeText(IXMLDOMDocument2Ptr& document, const char16_t* path)
{
    IXMLDOMNodePtr node = document->selectSingleNode(_bstr_t(path));
    return node ? Utf8(static_cast<const WCHAR*>(node->Gettext())) : std::string();
}

inline std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace testframe
