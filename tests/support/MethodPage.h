#pragma once
// A method page as a control receives it (notification 5000), read the way a
// scripted operator needs it: its message and the answer it comes preset with.

#include "Platform/MsXml.h"

#include <string>

namespace testsupport
{

struct MethodPage
{
    std::string message;
    std::string clicked; // the preset answer: "cancel" on a page that counts down
    std::string xml;
    bool IsDelay() const { return clicked == "cancel"; }
};

// The document of the UTF-8 text, or null when it does not load.
IXMLDOMDocument2Ptr LoadXmlDocument(const std::string& xml);
// The text of the node the path selects, empty when none.
std::string NodeText(IXMLDOMDocument2Ptr& document, const char16_t* path);

MethodPage ParseMethodPage(const std::u16string& text);

// The message of a delay page without its count-down line.
std::string DelayPageBase(const std::string& message);

} // namespace testsupport
