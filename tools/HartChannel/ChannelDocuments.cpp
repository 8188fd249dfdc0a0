/*
 * Turns the XML text of connect, disconnect, data-exchange and abort requests into plain values,
 * and builds the XML text of the answers. The three request readers run inside Guarded: they load
 * the text with MSXML, let RequestElement check the root and its single child, and then pick
 * attributes by namespace and local name. A refusal is an empty optional with the reason in `why`.
 * The abort reader stands apart and falls back to the text it was given. The builders join strings
 * without a parser, so free text passes through Escape and numbers through Decimal or HexText.
 */
#include "ChannelDocuments.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"
#include "Platform/WideText.h"

namespace hartchannel
{

namespace
{
// The default namespace is the HART one and the fdt prefix stands for the data types, so an
// unprefixed element in the builders below lands in kHartNamespace and a prefixed one in
// kDataTypesNamespace. Both URIs must stay equal to those constants, which the readers compare
// against.
constexpr char16_t kRootOpen[] =
    u"<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";
constexpr char16_t kRootClose[] = u"</FDT>";

// Makes text fit for a double-quoted attribute value. Each input character is looked at once, so
// the ampersand of an entity just written is not escaped again. Characters from 0x20 up without a
// case of their own, surrogate halves included, pass unchanged.
std::u16string Escape(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text)
    {
        switch (c)
        {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        // Tab, line feed and carriage return go out as character references, because an XML parser
        // turns the literal characters in an attribute value into blanks and the text would not
        // read back the same.
        case u'\t': out += u"&#9;"; break;
        case u'\n': out += u"&#10;"; break;
        case u'\r': out += u"&#13;"; break;
        default:
            // Characters XML cannot carry (other controls) become blanks.
            out += (c < 0x20) ? u' ' : c;
        }
    }
    return out;
}

std::u16string Escape(const std::string& utf8)
{
    return Escape(Utf8ToWide(utf8));
}

std::u16string Decimal(unsigned value)
{
    return Utf8ToWide(std::to_string(value));
}

// A decimal unsigned byte as XDR's ui1 writes it: digits only.
std::optional<std::uint8_t> ParseByte(const std::u16string& text)
{
    // Three digits are enough for 255, and the limit keeps the sum below 1000. Leading zeros count
    // towards it: 007 gives 7, but 0255 is refused. Empty text, which the callers pass for a
    // missing attribute, is refused here too.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    unsigned value = 0;
    for (const char16_t c : text)
    {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    // Three digits can still say 256 to 999, which the cast below would cut down to a byte, 256 to
    // 0.
    if (value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// Takes both cases, whereas HexText writes upper case. The -1 lies outside 0 to 15, so ParseHex
// can tell a bad digit by its sign.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Two digits make one byte, high digit first: 1aF0 gives 0x1A and 0xF0. Empty text is valid and
// gives an empty vector, which is not the same as no value. Blanks or other separators between the
// digits are refused.
std::optional<std::vector<std::uint8_t>> ParseHex(const std::u16string& text)
{
    // The even length also keeps text[i + 1] in the loop inside the string.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// A _bstr_t may hold a null pointer, as MSXML gives for the namespace of a node that has none. It
// becomes an empty string here, so callers can compare without a null case.
std::u16string Text(const _bstr_t& text)
{
    const WCHAR* raw = static_cast<const WCHAR*>(text);
    return raw == nullptr ? std::u16string() : std::u16string(raw, text.length());
}

// Null stands both for a parser object that cannot be created and for text that does not parse;
// the request readers give one reason for the two. The text is passed as a null-terminated string,
// so it ends at the first null character.
IXMLDOMDocument2Ptr Load(const std::u16string& xml)
{
    IXMLDOMDocument2Ptr document;
    if (FAILED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, uuidof<IXMLDOMDocument2>(),
                                reinterpret_cast<void**>(&document))) ||
        !document)
        return nullptr;
    if (document->loadXML(_bstr_t(xml.c_str())) != VARIANT_TRUE)
        return nullptr;
    return document;
}

// The element children of `node`.
std::vector<IXMLDOMNodePtr> ChildElements(IXMLDOMNode* node)
{
    std::vector<IXMLDOMNodePtr> elements;
    // Comments, blanks between tags and other non-element nodes are skipped, so an indented or
    // annotated request still counts as having one child.
    for (IXMLDOMNodePtr child = node->GetfirstChild(); child; child = child->GetnextSibling())
        if (child->GetnodeType() == NODE_ELEMENT)
            elements.push_back(child);
    return elements;
}

// An attribute by namespace and local name (namespace "" for an unprefixed one).
std::optional<std::u16string> Attribute(IXMLDOMNode* element, const char16_t* ns, const char16_t* name)
{
    IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
    if (!attributes)
        return std::nullopt;
    const LONG count = attributes->Getlength();
    for (LONG i = 0; i < count; ++i)
    {
        IXMLDOMNodePtr attribute = attributes->Getitem(i);
        // Comparing the namespace URI rather than the prefix lets a document bind any prefix it
        // likes. An unprefixed attribute has no namespace, even on an element that takes the
        // default one.
        if (attribute && Text(attribute->GetnamespaceURI()) == ns && Text(attribute->GetbaseName()) == name)
            return Text(attribute->Gettext());
    }
    return std::nullopt;
}

// The one request element `name` of the HART namespace under the root FDT
// (of the HART namespace too); null and a reason otherwise.
IXMLDOMNodePtr RequestElement(IXMLDOMDocument2* document, const char16_t* name, std::string& why)
{
    IXMLDOMElementPtr root = document->GetdocumentElement();
    if (!root || Text(root->GetbaseName()) != u"FDT" || Text(root->GetnamespaceURI()) != kHartNamespace)
    {
        why = "the root is not FDT of the HART communication namespace";
        return nullptr;
    }
    const std::vector<IXMLDOMNodePtr> children = ChildElements(root);
    // The size test comes first so that children[0] exists when it is read. A second element
    // beside the right one refuses the whole document rather than being ignored.
    if (children.size() != 1 || Text(children[0]->GetbaseName()) != name ||
        Text(children[0]->GetnamespaceURI()) != kHartNamespace)
    {
        why = "FDT does not hold exactly one " + WideToUtf8(std::u16string_view(name));
        return nullptr;
    }
    return children[0];
}

// Runs a reader and turns an exception into its ordinary refusal. The return type is that of
// `read`, which has to be an optional, since both handlers fall through to the nullopt at the end.
// A lambda that refuses by itself has already filled `why`, and that text is left alone.
template <class Read>
auto Guarded(std::string& why, Read read) -> decltype(read())
{
    try
    {
        return read();
    }
    catch (const _com_error& error)
    {
        // The HRESULT appears as a signed decimal: 0x80004005 reads -2147467259.
        why = "the XML parser failed (" + std::to_string(error.Error()) + ")";
    }
    catch (const std::exception& error)
    {
        why = error.what();
    }
    return std::nullopt;
}
} // namespace

// Checks document, tag and address in that order, and the first thing amiss gives the reason. The
// tag must be present but may be empty; the system tag may be missing.
std::optional<ConnectRequest> ReadConnectRequest(const std::u16string& xml, std::string& why)
{
    return Guarded(why, [&]() -> std::optional<ConnectRequest> {
        IXMLDOMDocument2Ptr document = Load(xml);
        if (!document)
        {
            why = "not a well-formed XML document";
            return std::nullopt;
        }
        IXMLDOMNodePtr request = RequestElement(document, u"ConnectRequest", why);
        if (!request)
            return std::nullopt;
        ConnectRequest result;
        const std::optional<std::u16string> tag = Attribute(request, kDataTypesNamespace, u"tag");
        if (!tag)
        {
            why = "ConnectRequest lacks fdt:tag";
            return std::nullopt;
        }
        result.tag = *tag;
        result.systemTag = Attribute(request, kDataTypesNamespace, u"systemTag").value_or(std::u16string());
        const std::vector<IXMLDOMNodePtr> children = ChildElements(request);
        if (children.size() != 1 || Text(children[0]->GetbaseName()) != u"ShortAddress" ||
            Text(children[0]->GetnamespaceURI()) != kHartNamespace)
        {
            why = "ConnectRequest does not hold exactly one ShortAddress";
            return std::nullopt;
        }
        // A missing attribute becomes empty text, which ParseByte refuses, so absent and malformed
        // addresses share one reason. The limit is that of a byte; no narrower range of polling
        // addresses is applied.
        const std::optional<std::uint8_t> address =
            ParseByte(Attribute(children[0], u"", u"shortAddress").value_or(std::u16string()));
        if (!address)
        {
            why = "ShortAddress/@shortAddress is not a number from 0 to 255";
            return std::nullopt;
        }
        result.shortAddress = *address;
        return result;
    });
}

// Hands back the reference as written, even when it is empty. Whether it names the open connection
// is decided later, in CHartChannel::Work.
std::optional<std::u16string> ReadDisconnectRequest(const std::u16string& xml, std::string& why)
{
    return Guarded(why, [&]() -> std::optional<std::u16string> {
        IXMLDOMDocument2Ptr document = Load(xml);
        if (!document)
        {
            why = "not a well-formed XML document";
            return std::nullopt;
        }
        IXMLDOMNodePtr request = RequestElement(document, u"DisconnectRequest", why);
        if (!request)
            return std::nullopt;
        std::optional<std::u16string> reference = Attribute(request, u"", u"communicationReference");
        if (!reference)
            why = "DisconnectRequest lacks communicationReference";
        return reference;
    });
}

// Command number and reference must be there; the data is optional. A request without
// fdt:CommunicationData and one with an empty byteArray both end with empty data.
std::optional<DataExchangeRequest> ReadDataExchangeRequest(const std::u16string& xml, std::string& why)
{
    return Guarded(why, [&]() -> std::optional<DataExchangeRequest> {
        IXMLDOMDocument2Ptr document = Load(xml);
        if (!document)
        {
            why = "not a well-formed XML document";
            return std::nullopt;
        }
        IXMLDOMNodePtr request = RequestElement(document, u"DataExchangeRequest", why);
        if (!request)
            return std::nullopt;
        DataExchangeRequest result;
        const std::optional<std::uint8_t> command =
            ParseByte(Attribute(request, u"", u"commandNumber").value_or(std::u16string()));
        if (!command)
        {
            why = "commandNumber is not a number from 0 to 255";
            return std::nullopt;
        }
        result.command = *command;
        const std::optional<std::u16string> reference = Attribute(request, u"", u"communicationReference");
        if (!reference)
        {
            why = "DataExchangeRequest lacks communicationReference";
            return std::nullopt;
        }
        result.communicationReference = *reference;
        const std::vector<IXMLDOMNodePtr> children = ChildElements(request);
        if (children.size() > 1 || (children.size() == 1 && (Text(children[0]->GetbaseName()) != u"CommunicationData" ||
                                                             Text(children[0]->GetnamespaceURI()) != kDataTypesNamespace)))
        {
            why = "DataExchangeRequest holds other elements than one fdt:CommunicationData";
            return std::nullopt;
        }
        if (children.size() == 1)
        {
            const std::optional<std::u16string> hex = Attribute(children[0], u"", u"byteArray");
            // A missing attribute and bad digits both leave `data` without a value, so one message
            // covers them.
            const std::optional<std::vector<std::uint8_t>> data = hex ? ParseHex(*hex) : std::nullopt;
            if (!data)
            {
                why = "fdt:CommunicationData/@byteArray is not hexadecimal bytes";
                return std::nullopt;
            }
            // A HART frame counts its data in one byte, so 255 is the most it can announce; that
            // is 510 hexadecimal digits in the attribute.
            if (data->size() > 255)
            {
                why = "fdt:CommunicationData/@byteArray holds more than 255 bytes";
                return std::nullopt;
            }
            result.data = *data;
        }
        return result;
    });
}

// Text that does not load, or has no Abort child directly under its root, is returned whole as the
// reference. An Abort without the attribute gives an empty string instead, which
// CHartChannel::Abort takes to match whatever connection there is.
std::u16string ReadAbortReference(const std::u16string& text)
{
    try
    {
        IXMLDOMDocument2Ptr document = Load(text);
        if (!document)
            return text;
        IXMLDOMElementPtr root = document->GetdocumentElement();
        if (!root)
            return text;
        for (const IXMLDOMNodePtr& child : ChildElements(root))
            if (Text(child->GetbaseName()) == u"Abort")
                return Attribute(child, u"", u"communicationReference").value_or(std::u16string());
        return text;
    }
    catch (const _com_error&)
    {
        return text;
    }
}

// Later requests must repeat this reference exactly, because the channel compares the strings.
std::u16string ConnectResponseDocument(const std::u16string& communicationReference)
{
    return std::u16string(kRootOpen) + u"<ConnectResponse communicationReference=\"" + Escape(communicationReference) +
           u"\"/>" + kRootClose;
}

// Has a root namespace of its own, so kRootOpen does not fit. CHartChannel::Deliver passes it
// beside the connect response, as a separate string.
std::u16string ConnectVersionDocument()
{
    return u"<FDT xmlns=\"x-schema:FDTConnectResponseSchema.xml\" xmlns:fdtvers=\"x-schema:DTMInformationSchema.xml\">"
           u"<ParentVersion><fdtvers:FDTVersion major=\"1\" minor=\"2\" release=\"1\" build=\"0\"/></ParentVersion>"
           u"</FDT>";
}

std::u16string DisconnectResponseDocument(const std::u16string& communicationReference)
{
    return std::u16string(kRootOpen) + u"<DisconnectResponse communicationReference=\"" +
           Escape(communicationReference) + u"\"/>" + kRootClose;
}

// `error` goes in without Escape, so it has to be a plain word of the schema. The descriptor
// arrives as UTF-8 and is widened while it is escaped.
std::u16string DisconnectErrorDocument(const std::u16string& communicationReference, const char16_t* error,
                                       const std::u16string& tag, const std::string& descriptor)
{
    return std::u16string(kRootOpen) + u"<DisconnectResponse communicationReference=\"" +
           Escape(communicationReference) + u"\"><fdt:CommunicationError communicationError=\"" + error +
           u"\" tag=\"" + Escape(tag) + u"\" descriptor=\"" + Escape(descriptor) + u"\"/></DisconnectResponse>" +
           kRootClose;
}

// Numbers are written in decimal, data in hexadecimal. For command 3 with data 0x01 0xFF, device
// status 0x10 and response code 8, the values read 3, 01FF, 16 and 8.
std::u16string DataExchangeResponseDocument(std::uint8_t command, const std::u16string& communicationReference,
                                            const Reply& reply)
{
    std::u16string xml = std::u16string(kRootOpen) + u"<DataExchangeResponse commandNumber=\"" + Decimal(command) +
                         u"\" communicationReference=\"" + Escape(communicationReference) + u"\">";
    // Without data the element is left out altogether, rather than written with an empty
    // byteArray.
    if (!reply.data.empty())
        xml += u"<fdt:CommunicationData byteArray=\"" + HexText(reply.data) + u"\"/>";
    xml += u"<Status deviceStatus=\"" + Decimal(reply.deviceStatus) + u"\">";
    // The flag decides how the status number is to be understood, and the element name passes that
    // on. One of the two elements is written, and the next line closes either of them.
    xml += reply.communicationError ? u"<CommunicationStatus value=\"" : u"<CommandResponse value=\"";
    xml += Decimal(reply.status) + u"\"/></Status></DataExchangeResponse>" + kRootClose;
    return xml;
}

// Unlike in DisconnectErrorDocument, the error stands directly under the root and no reference is
// given. It answers failed connects and failed data exchanges alike.
std::u16string CommunicationErrorDocument(const char16_t* error, const std::u16string& tag,
                                          const std::string& descriptor)
{
    return std::u16string(kRootOpen) + u"<fdt:CommunicationError communicationError=\"" + error + u"\" tag=\"" +
           Escape(tag) + u"\" descriptor=\"" + Escape(descriptor) + u"\"/>" + kRootClose;
}

// The bus category repeats the id of kHartProtocolId as a literal. The two have to change
// together, since CHartChannel::ConnectRequest compares the protocol id it is given with that
// constant.
std::u16string SupportedProtocolsDocument()
{
    return u"<FDT xmlns=\"x-schema:DTMProtocolsSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
           u"<fdt:BusCategories><fdt:BusCategory busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\" "
           u"busCategoryName=\"HART\"><fdt:CommunicationTypeEntry communicationType=\"supported\"/>"
           u"</fdt:BusCategory></fdt:BusCategories></FDT>";
}

std::u16string HexText(const std::vector<std::uint8_t>& bytes)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes)
    {
        // High half first: 0x3C gives 3 and then 12, written C.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace hartchannel
