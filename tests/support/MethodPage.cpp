/*
 * Picks the texts a test checks out of a method page's XML. The page is converted to UTF-8,
 * parsed, and queried by XPath, where a missing node simply reads as empty text.
 */
#include "support/MethodPage.h"

#include "support/CallLog.h"

#include "Platform/WideText.h"

namespace testsupport
{

IXMLDOMDocument2Ptr LoadXmlDocument(const std::string& xml)
{
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(CLSID_DOMDocument30);
    if (!document || !document->loadXML(_bstr_t(Utf8ToWide(xml).c_str())))
        return nullptr;
    return document;
}

std::string NodeText(IXMLDOMDocument2Ptr& document, const char16_t* path)
{
    IXMLDOMNodePtr node = document->selectSingleNode(_bstr_t(path));
    return node ? WideToUtf8(static_cast<const WCHAR*>(node->Gettext())) : std::string();
}

// XML that does not parse still comes back in the xml field, with the other texts unset. The later
// lookups run only while the message is empty, so the first label with text wins.
MethodPage ParseMethodPage(const std::u16string& text)
{
    MethodPage page;
    page.xml = ToUtf8(text);
    IXMLDOMDocument2Ptr document = LoadXmlDocument(page.xml);
    if (!document)
        return page;
    // Message pages carry the message in the description; input pages in
    // the label of their static text or of their choice list.
    page.message = NodeText(document, u"/MethodPage/ControlData/@label");
    if (page.message.empty())
        page.message = NodeText(document, u"//FdtStaticTextControl/@label");
    if (page.message.empty())
        page.message = NodeText(document, u"//FdtComboBoxControl[@tag='user_selection']/@label");
    page.clicked = NodeText(document, u"/MethodPage/Response/@clicked");
    return page;
}

std::string DelayPageBase(const std::string& message)
{
    // Searches from the end, so only the last countdown is cut: "Wait\nDelay for 5" gives "Wait".
    const std::size_t countDown = message.rfind("\nDelay for ");
    return countDown == std::string::npos ? message : message.substr(0, countDown);
}

} // namespace testsupport
