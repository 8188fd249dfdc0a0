/*
 * Flattens a parsed XML tree into one string, so that two documents can be compared with a plain
 * string comparison. Text input is parsed first; then a depth-first walk appends to one shared
 * output string, element by element.
 */
#include "support/XmlCanonical.h"

#include "support/TestFiles.h"

#include "Framework/XMLLoaderImpl.h"

#include <algorithm>
#include <vector>

namespace testsupport
{
namespace
{
void AppendCanonical(IXMLDOMNodePtr node, std::string& out)
{
    const DOMNodeType type = node->GetnodeType();
    if (type == NODE_DOCUMENT)
    {
        for (IXMLDOMNodePtr child = node->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
            AppendCanonical(child, out);
        return;
    }
    // Text is trimmed at both ends but kept as it is inside, so " a  b " becomes [a  b]. The
    // brackets keep text apart from markup.
    if (type == NODE_TEXT || type == NODE_CDATA_SECTION)
    {
        const std::string text = Utf8(node->Gettext());
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first != std::string::npos)
        {
            out += '[';
            out.append(text, first, text.find_last_not_of(" \t\r\n") - first + 1);
            out += ']';
        }
        return;
    }
    if (type != NODE_ELEMENT)
        return;
    const std::string name = Utf8(node->GetnodeName());
    std::vector<std::string> attributes;
    IXMLDOMNamedNodeMapPtr map = node->Getattributes();
    // The map is there to read because other node types have already returned.
    for (LONG i = 0; i < map->Getlength(); ++i)
    {
        IXMLDOMNodePtr attribute = map->Getitem(i);
        const std::string attributeName = Utf8(attribute->GetnodeName());
        // Element and attribute names keep their prefixes, so documents that differ in the prefix
        // chosen for a namespace still compare as different.
        if (attributeName == "xmlns" || attributeName.rfind("xmlns:", 0) == 0)
            continue;
        attributes.push_back(attributeName + "=\"" + Utf8(attribute->Gettext()) + "\"");
    }
    std::sort(attributes.begin(), attributes.end());
    out += "<" + name;
    for (const std::string& attribute : attributes)
        out += " " + attribute;
    out += ">";
    for (IXMLDOMNodePtr child = node->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
        AppendCanonical(child, out);
    out += "</" + name + ">\n";
}
} // namespace

std::string Canonical(IXMLDOMNodePtr node)
{
    std::string out;
    AppendCanonical(node, out);
    return out;
}

std::string Canonical(const _bstr_t& xml)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false);
    return Canonical(IXMLDOMNodePtr(document));
}

} // namespace testsupport
