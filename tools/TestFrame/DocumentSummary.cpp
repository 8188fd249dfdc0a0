/*
 * Parses an FDT document and picks out a few attributes and counts as text. Each public method
 * starts with Parse, which yields either a document or a reason; most methods return that reason
 * in parentheses as their result. The rest is read through small helpers that turn a missing node,
 * a missing attribute or a COM error into an empty value. A gap in a document therefore shows as
 * an empty or absent piece of a line, and the remaining lines are still made.
 */
#include "DocumentSummary.h"

#include "Console.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"

namespace testframe
{

namespace
{
// A parsed document, or the reason why it could not be parsed.
struct Parsed
{
    // Null exactly when `error` holds a reason; the public methods test this pointer before they
    // read on.
    IXMLDOMDocument2Ptr document;
    std::string error;
};

Parsed Parse(const std::u16string& xml)
{
    Parsed parsed;
    if (xml.empty())
    {
        parsed.error = "empty text";
        return parsed;
    }
    // The smart pointers and wrapper methods report failures by throwing _com_error. It is caught
    // here and becomes the error text, so callers have one kind of failure to handle.
    try
    {
        IXMLDOMDocument2Ptr document;
        const HRESULT hr = CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER,
                                            uuidof<IXMLDOMDocument2>(), reinterpret_cast<void**>(&document));
        if (FAILED(hr) || !document)
        {
            parsed.error = "no XML parser (" + HResultText(hr) + ")";
            return parsed;
        }
        // loadXML reports bad XML through its return value and does not throw, so the reason has
        // to be fetched from the parse error.
        if (document->loadXML(_bstr_t(xml.c_str())) != VARIANT_TRUE)
        {
            parsed.error = "not well-formed: " + Utf8(static_cast<const OLECHAR*>(document->GetparseError()->Getreason()));
            return parsed;
        }
        parsed.document = document;
    }
    catch (const _com_error& error)
    {
        parsed.error = "XML error " + HResultText(error.Error());
    }
    return parsed;
}

// Reads an attribute through the query "@name". A null node, an absent attribute, an empty one and
// a failed query all give the same empty string, so callers can pass the result of Single on
// without testing it.
std::string Attr(const IXMLDOMNodePtr& node, const char16_t* name)
{
    if (!node)
        return {};
    try
    {
        IXMLDOMNodePtr attribute = node->selectSingleNode(_bstr_t(u"@") + _bstr_t(name));
        return attribute ? Utf8(static_cast<const OLECHAR*>(attribute->Gettext())) : std::string();
    }
    catch (const _com_error&)
    {
        return {};
    }
}

// The first match of the query, or null when there is none, when the node is null or when the
// parser rejects the query.
IXMLDOMNodePtr Single(const IXMLDOMNodePtr& node, const char16_t* query)
{
    try
    {
        return node ? node->selectSingleNode(_bstr_t(query)) : IXMLDOMNodePtr();
    }
    catch (const _com_error&)
    {
        return {};
    }
}

std::vector<IXMLDOMNodePtr> All(const IXMLDOMNodePtr& node, const char16_t* query)
{
    std::vector<IXMLDOMNodePtr> nodes;
    try
    {
        if (!node)
            return nodes;
        // An error in the middle of the list ends the loop but keeps the nodes collected so far,
        // so a count taken from the result covers just those.
        IXMLDOMNodeListPtr list = node->selectNodes(_bstr_t(query));
        const LONG length = list ? list->Getlength() : 0;
        for (LONG i = 0; i < length; ++i)
            nodes.push_back(list->Getitem(i));
    }
    catch (const _com_error&)
    {
    }
    return nodes;
}

std::string RootName(const Parsed& parsed)
{
    try
    {
        // The name is the one written in the document, including a prefix if it has one.
        IXMLDOMElementPtr root = parsed.document->GetdocumentElement();
        return root ? Utf8(static_cast<const OLECHAR*>(root->GetnodeName())) : std::string();
    }
    catch (const _com_error&)
    {
        return {};
    }
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// "name=value" pairs of the non-empty attributes, separated by blanks.
std::string Pairs(const IXMLDOMNodePtr& node, std::initializer_list<std::pair<const char*, const char16_t*>> names)
{
    // Label and value are joined by a blank and the pairs by a comma: vendor "X", version "1.2"
    // and an empty date give "vendor X, version 1.2". The comma depends on `out` and not on the
    // position, so a skipped first pair leaves no stray comma.
    std::string out;
    for (const auto& [label, name] : names)
    {
        const std::string value = Attr(node, name);
        if (value.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += std::string(label) + " " + value;
    }
    return out;
}
} // namespace

CDocumentSummary::Lines CDocumentSummary::Information(const std::u16string& xml)
{
    const Parsed parsed = Parse(xml);
    if (!parsed.document)
        return {"(" + parsed.error + ")"};
    Lines lines;
    const IXMLDOMNodePtr root = parsed.document;
    // When the element is missing, `version` is null and the line below still appears, with an
    // empty quoted name and no pairs.
    const IXMLDOMNodePtr version = Single(root, u"//DtmInfo/fdt:VersionInformation");
    lines.push_back("root " + RootName(parsed) + ", DTM " + Quoted(Attr(version, u"name")) + " " +
                    Pairs(version, {{"vendor", u"vendor"}, {"version", u"version"}, {"date", u"date"}}));
    const IXMLDOMNodePtr fdtVersion = Single(root, u"//DtmInfo/FDTVersion");
    if (fdtVersion)
        lines.push_back("FDT version " + Attr(fdtVersion, u"major") + "." + Attr(fdtVersion, u"minor"));
    const auto deviceTypes = All(root, u"//fdt:DtmDeviceType");
    lines.push_back(std::to_string(deviceTypes.size()) + " device type(s)");
    for (const IXMLDOMNodePtr& deviceType : deviceTypes)
    {
        const IXMLDOMNodePtr info = Single(deviceType, u"fdt:VersionInformation");
        // The leading dot in ".//fdt:BusCategory" keeps the count inside this device type. A plain
        // "//" starts at the document's root whatever node it is asked on, and would give each
        // type the total of all.
        lines.push_back("  device type " + Quoted(Attr(info, u"name")) + " " +
                        Pairs(deviceType, {{"manufacturer", u"manufacturerId"},
                                           {"device type", u"deviceTypeId"},
                                           {"classification", u"classificationId"}}) +
                        ", " + std::to_string(All(deviceType, u".//fdt:BusCategory").size()) + " bus categor(y/ies)");
    }
    return lines;
}

CDocumentSummary::Lines CDocumentSummary::Functions(const std::u16string& xml)
{
    const Parsed parsed = Parse(xml);
    if (!parsed.document)
        return {"(" + parsed.error + ")"};
    // The star takes the direct child elements of Functions whatever their names, which is why
    // each line begins with the node's name.
    const auto functions = All(parsed.document, u"//Functions/*");
    Lines lines{"root " + RootName(parsed) + ", " + std::to_string(functions.size()) + " function(s)"};
    for (const IXMLDOMNodePtr& function : functions)
    {
        std::string line = "  " + Utf8(static_cast<const OLECHAR*>(function->GetnodeName())) + " id " +
                           Attr(function, u"functionId");
        const IXMLDOMNodePtr application = Single(function, u"appId:ApplicationId");
        if (application)
            line += ", application " + Attr(application, u"applicationId");
        const std::string label = Attr(function, u"label");
        if (!label.empty())
            line += ", label " + Quoted(label);
        const IXMLDOMNodePtr status = Single(function, u"Status");
        // Just the value "1" reads as enabled; any other value, or no attribute at all, reads as
        // disabled. Without a Status element the line says neither.
        if (status)
            line += Attr(status, u"enabled") == "1" ? ", enabled" : ", disabled";
        lines.push_back(line);
    }
    return lines;
}

CDocumentSummary::Lines CDocumentSummary::Parameters(const std::u16string& xml)
{
    const Parsed parsed = Parse(xml);
    if (!parsed.document)
        return {"(" + parsed.error + ")"};
    // The root element is needed here, not the document node, because the two state attributes sit
    // on it and a document node has no attributes. The "//" queries below still search the whole
    // document.
    const IXMLDOMNodePtr root = parsed.document->GetdocumentElement();
    Lines lines{"root " + RootName(parsed) + ", " +
                Pairs(root, {{"storage state", u"fdt:storageState"}, {"data-set state", u"fdt:dataSetState"}})};
    const IXMLDOMNodePtr device = Single(root, u"//DtmDevice");
    std::string line = "DTM tag " + Quoted(Attr(device, u"fdt:tag"));
    const IXMLDOMNodePtr address = Single(root, u"//BusInformation/SlaveAddress");
    // The address is added only when its element exists, so a missing address cannot be taken for
    // an empty one.
    if (address)
        line += ", HART polling address " + Attr(address, u"slaveAddress");
    lines.push_back(line);
    const IXMLDOMNodePtr deviceType = Single(root, u"//fdt:DtmDeviceType/fdt:VersionInformation");
    if (deviceType)
        lines.push_back("device type " + Quoted(Attr(deviceType, u"name")));
    lines.push_back(std::to_string(All(root, u"//fdt:DtmVariable").size()) + " exported variable(s), " +
                    std::to_string(All(root, u"//fdt:ChannelReference").size()) + " channel reference(s)");
    return lines;
}

std::string CDocumentSummary::StateTransition(const std::u16string& xml)
{
    const Parsed parsed = Parse(xml);
    if (!parsed.document)
        return "(" + parsed.error + ")";
    const IXMLDOMNodePtr root = parsed.document;
    // The arrow is written even when a state is missing: with no previous state the text starts
    // with " -> ".
    return Attr(Single(root, u"//PreviousState"), u"fdt:dtmStateMachine") + " -> " +
           Attr(Single(root, u"//CurrentState"), u"fdt:dtmStateMachine");
}

std::string CDocumentSummary::RootAttribute(const std::u16string& xml, const std::u16string& name)
{
    const Parsed parsed = Parse(xml);
    // Unlike its siblings this method returns an empty string for text that cannot be parsed, so
    // the caller cannot tell that case from an absent attribute.
    if (!parsed.document)
        return {};
    try
    {
        return Attr(parsed.document->GetdocumentElement(), name.c_str());
    }
    catch (const _com_error&)
    {
        return {};
    }
}

std::string CDocumentSummary::Generic(const std::u16string& xml)
{
    const Parsed parsed = Parse(xml);
    if (!parsed.document)
        return "(" + parsed.error + ")";
    return "root " + RootName(parsed) + ", " + std::to_string(All(parsed.document, u"//*").size()) + " element(s), " +
           std::to_string(xml.size()) + " characters";
}

} // namespace testframe
