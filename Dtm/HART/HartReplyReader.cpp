#include "Dtm/HART/HartReplyReader.h"

#include "Platform/Xml/XmlParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <memory>

namespace
{
std::string_view View(const xmlChar* text)
{
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool HasColon(const xmlChar* name)
{
    return name != nullptr && std::strchr(reinterpret_cast<const char*>(name), ':') != nullptr;
}

// What the reader gathers from the parser's events.
class CReplyEvents
{
public:
    explicit CReplyEvents(xmlParserCtxtPtr context) : m_context(context) {}

    // Something the DOM reads otherwise (or an error): the caller goes to the DOM.
    bool refused = false;
    CHartReply reply;

    void Refuse()
    {
        refused = true;
        xmlStopParser(m_context);
    }

    void StartElement(const xmlChar* name, const xmlChar* prefix, const xmlChar* uri, int count, int defaulted,
                      const xmlChar** attributes)
    {
        // A prefix without a namespace, or a colon the namespaces do not
        // explain, makes a name the tree holds otherwise.
        if ((prefix != nullptr && uri == nullptr) || HasColon(name) || defaulted != 0)
            return Refuse();
        const std::string_view local = View(name);
        const bool unprefixed = prefix == nullptr;
        const bool inStatus = !m_statusOpen.empty() && m_statusOpen.back() != 0;
        if (!unprefixed && local == "CommunicationError" && View(prefix) == "fdt")
            reply.communicationError = true;
        if (inStatus && unprefixed)
        {
            if (local == "CommunicationStatus")
                reply.communicationStatus = true;
            else if (local == "CommandResponse")
                reply.commandResponse = true;
        }
        const bool isStatus = unprefixed && local == "Status";
        const bool isResponse = unprefixed && local == "DataExchangeResponse";
        for (int i = 0; i < count; ++i)
        {
            // localname, prefix, URI, value, end of value
            const xmlChar** attribute = attributes + 5 * i;
            if ((attribute[1] != nullptr && attribute[2] == nullptr) || HasColon(attribute[0]))
                return Refuse();
            if (attribute[1] != nullptr)
                continue; // a prefixed attribute: no query of an exchange names one
            const std::string_view attributeName = View(attribute[0]);
            std::optional<std::string>* field = nullptr;
            if (attributeName == "byteArray")
                field = &reply.byteArray;
            else if (attributeName == "value" && inStatus)
                field = &reply.value;
            else if (attributeName == "deviceStatus" && isStatus)
                field = &reply.deviceStatus;
            else if (attributeName == "commandNumber" && isResponse)
                field = &reply.commandNumber;
            if (field == nullptr || field->has_value())
                continue;
            const std::string_view value(reinterpret_cast<const char*>(attribute[3]),
                                         static_cast<std::size_t>(attribute[4] - attribute[3]));
            // The parser hands "&" on as a reference that only the tree decodes.
            if (value.find('&') != std::string_view::npos)
                return Refuse();
            field->emplace(value);
        }
        m_statusOpen.push_back(isStatus ? '\1' : '\0');
    }

    void EndElement()
    {
        if (!m_statusOpen.empty())
            m_statusOpen.pop_back();
    }

private:
    xmlParserCtxtPtr m_context;
    // For each open element: whether it is a Status element (a string: an
    // answer's few levels fit in it without an allocation).
    std::string m_statusOpen;
};

CReplyEvents& EventsOf(void* user)
{
    return *static_cast<CReplyEvents*>(user);
}

void OnStartElement(void* user, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri, int /*namespaces*/,
                    const xmlChar** /*declarations*/, int attributes, int defaulted, const xmlChar** values)
{
    EventsOf(user).StartElement(name, prefix, uri, attributes, defaulted, values);
}

void OnEndElement(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
{
    EventsOf(user).EndElement();
}

void OnRefused(void* user, const xmlChar*)
{
    EventsOf(user).Refuse();
}

void OnSubset(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
{
    EventsOf(user).Refuse();
}

void OnError(void* user, xmlErrorPtr)
{
    EventsOf(user).Refuse();
}

// The parser's handler for the reader: its events only, no tree.
void UseReaderEvents(xmlSAXHandler& handler)
{
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = OnStartElement;
    handler.endElementNs = OnEndElement;
    handler.reference = OnRefused;
    handler.internalSubset = OnSubset;
    handler.externalSubset = OnSubset;
    handler.serror = OnError;
}
} // namespace

std::optional<CHartReply> CHartReplyReader::Read(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX) ||
        std::memchr(utf8.data(), 0, utf8.size()) != nullptr)
        return std::nullopt;
    // The DOM reads a text as the UTF-8 it is only when libxml2 detects UTF-8
    // or nothing from its first bytes; any other it reads otherwise.
    if (utf8.size() >= 4)
    {
        const xmlCharEncoding detected = xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(utf8.data()), 4);
        if (detected != XML_CHAR_ENCODING_UTF8 && detected != XML_CHAR_ENCODING_NONE)
            return std::nullopt;
    }
    kr70::xml::EnsureLibraryReady();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(
        xmlCreateMemoryParserCtxt(utf8.data(), static_cast<int>(utf8.size())), xmlFreeParserCtxt);
    if (context == nullptr || context->sax == nullptr)
        return std::nullopt;
    CReplyEvents events(context.get());
    UseReaderEvents(*context->sax);
    // The settings of the platform's documents read from a Unicode text
    // (XmlParser.cpp): an encoding the declaration names is ignored.
    xmlCtxtUseOptions(context.get(),
                      XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NOBLANKS |
                          XML_PARSE_IGNORE_ENC);
    context->sax->ignorableWhitespace = nullptr;
    context->userData = &events;
    xmlParseDocument(context.get());
    if (context->myDoc != nullptr)
    {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
        return std::nullopt;
    }
    if (events.refused || context->wellFormed == 0 || context->lastError.code != XML_ERR_OK)
        return std::nullopt;
    return std::move(events.reply);
}
