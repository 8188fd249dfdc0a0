#include "Framework/LanguageFileReader.h"

#include "Platform/WideText.h"
#include "Platform/Xml/XmlParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>

namespace
{
std::string_view View(const xmlChar* text)
{
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// UTF-8 to UTF-16; most keys and texts are ASCII, which needs no decoding.
std::u16string Wide(std::string_view utf8)
{
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return Utf8ToWide(utf8);
    return std::u16string(utf8.begin(), utf8.end());
}

bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// What the reader gathers from the parser's events, in UTF-8.
class CSaxReader
{
public:
    // Something the DOM reads otherwise (or an error): the caller goes to the DOM.
    bool refused = false;
    std::vector<std::pair<std::string, std::string>> languages; // lcid, code
    struct Entry
    {
        std::string code;
        std::string key;
        std::string text;
    };
    std::vector<Entry> entries; // in the order of their start tags (the DOM's document order)
    // The language asked for; once the list has named its code, the texts
    // of other codes are passed over.
    std::u16string wantedId;
    bool codeKnown = false;
    std::string wantedCode;

    void Refuse(xmlParserCtxtPtr context)
    {
        refused = true;
        xmlStopParser(context);
    }

    void StartElement(xmlParserCtxtPtr context, std::string_view name, bool namespaced, int count,
                      const xmlChar** attributes)
    {
        EndRun();
        if (namespaced)
            return Refuse(context);
        std::string_view lcid;
        std::string_view code;
        std::string_view key;
        bool hasLcid = false;
        bool hasCode = false;
        bool hasKey = false;
        for (int i = 0; i < count; ++i)
        {
            // localname, prefix, URI, value, end of value
            const xmlChar** attribute = attributes + 5 * i;
            const std::string_view value(reinterpret_cast<const char*>(attribute[3]),
                                         static_cast<std::size_t>(attribute[4] - attribute[3]));
            // The parser hands "&" on as a character reference that only the tree decodes.
            if (attribute[1] != nullptr || attribute[2] != nullptr || value.find('&') != std::string_view::npos)
                return Refuse(context);
            const std::string_view attributeName = View(attribute[0]);
            if (attributeName == "lcid")
            {
                hasLcid = true;
                lcid = value;
            }
            else if (attributeName == "code")
            {
                hasCode = true;
                code = value;
            }
            else if (attributeName == "key")
            {
                hasKey = true;
                key = value;
            }
        }
        const Open* parent = m_open.empty() ? nullptr : &m_open.back();
        Open element{std::string(name), hasKey, std::string(key), false};
        if (name == "language" && parent != nullptr && parent->name == "languages")
        {
            if (hasLcid && hasCode)
            {
                languages.emplace_back(lcid, code);
                if (!codeKnown && Wide(lcid) == wantedId)
                {
                    codeKnown = true;
                    wantedCode = code;
                }
            }
        }
        else if (name == "locale" && hasCode && parent != nullptr && parent->hasKey &&
                 (!codeKnown || code == wantedCode))
        {
            entries.push_back({std::string(code), parent->key, std::string()});
            m_locales.push_back(entries.size() - 1);
            element.locale = true;
        }
        m_open.push_back(std::move(element));
    }

    void EndElement()
    {
        EndRun();
        if (!m_open.empty())
        {
            if (m_open.back().locale)
                m_locales.pop_back();
            m_open.pop_back();
        }
    }

    void Characters(const xmlChar* chars, int length)
    {
        if (!m_locales.empty()) // text elsewhere is read by nobody
            m_run.append(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(length));
    }

    void CData(const xmlChar* chars, int length)
    {
        EndRun();
        Append(std::string_view(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(length)));
    }

    // A node other than text (element, comment, instruction, CDATA): the text
    // before it was one text node, which the parser's tree drops when it is blank.
    void EndRun()
    {
        if (!m_run.empty() && !IsBlank(m_run))
            Append(m_run);
        m_run.clear();
    }

private:
    struct Open
    {
        std::string name;
        bool hasKey = false;
        std::string key;
        bool locale = false; // has an entry, which the text in it goes to
    };

    // Text inside the open locale elements belongs to each of them.
    void Append(std::string_view text)
    {
        for (const std::size_t entry : m_locales)
            entries[entry].text.append(text);
    }

    std::vector<Open> m_open;
    std::vector<std::size_t> m_locales; // entries of the open locale elements
    std::string m_run;                  // the text node being read (inside a locale)
};

CSaxReader& ReaderOf(void* context)
{
    return *static_cast<CSaxReader*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void OnStartElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri, int namespaces,
                    const xmlChar** /*declarations*/, int attributes, int defaulted, const xmlChar** values)
{
    ReaderOf(context).StartElement(static_cast<xmlParserCtxtPtr>(context), View(name),
                                   prefix != nullptr || uri != nullptr || namespaces != 0 || defaulted != 0,
                                   attributes, values);
}

void OnEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    ReaderOf(context).EndElement();
}

void OnCharacters(void* context, const xmlChar* chars, int length)
{
    ReaderOf(context).Characters(chars, length);
}

void OnCData(void* context, const xmlChar* chars, int length)
{
    ReaderOf(context).CData(chars, length);
}

void OnComment(void* context, const xmlChar*)
{
    ReaderOf(context).EndRun();
}

void OnInstruction(void* context, const xmlChar*, const xmlChar*)
{
    ReaderOf(context).EndRun();
}

void OnRefused(void* context, const xmlChar*)
{
    ReaderOf(context).Refuse(static_cast<xmlParserCtxtPtr>(context));
}

void OnSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    ReaderOf(context).Refuse(static_cast<xmlParserCtxtPtr>(context));
}

void OnError(void* context, xmlErrorPtr)
{
    ReaderOf(context).Refuse(static_cast<xmlParserCtxtPtr>(context));
}

// The parser's handler for the reader: its events only, no tree.
void UseReaderEvents(xmlSAXHandler& handler)
{
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = OnStartElement;
    handler.endElementNs = OnEndElement;
    handler.characters = OnCharacters;
    handler.cdataBlock = OnCData;
    handler.comment = OnComment;
    handler.processingInstruction = OnInstruction;
    handler.reference = OnRefused;
    handler.internalSubset = OnSubset;
    handler.externalSubset = OnSubset;
    handler.serror = OnError;
}
} // namespace

std::shared_ptr<const CLanguageDocument> CLanguageFileReader::Read(std::string_view bytes,
                                                                   std::u16string_view languageId)
{
    // A carriage return lets the parser's tree drop blanks in the middle of a
    // text (a line's end splits it), which its events do not show.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX) || bytes.find('\r') != std::string_view::npos)
        return nullptr;
    kr70::xml::EnsureLibraryReady();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())), xmlFreeParserCtxt);
    if (context == nullptr || context->sax == nullptr)
        return nullptr;
    CSaxReader reader;
    reader.wantedId = languageId;
    UseReaderEvents(*context->sax);
    // The settings of the platform's documents (XmlParser.cpp).
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NOBLANKS);
    // Blanks come as text, as the tree has them before it drops its blank text nodes.
    context->sax->ignorableWhitespace = OnCharacters;
    context->_private = &reader;
    context->userData = context.get();
    xmlParseDocument(context.get());
    reader.EndRun();
    if (reader.refused || context->wellFormed == 0 || context->lastError.code != XML_ERR_OK || context->myDoc != nullptr)
        return nullptr;

    CLanguageDocument::Languages languages;
    for (const auto& [lcid, code] : reader.languages)
        languages.emplace_back(Wide(lcid), Wide(code));
    // Without the language in the list nothing was passed over: the
    // document holds every code (and answers null for the id).
    const std::u16string code = Wide(reader.wantedCode);
    CLanguageDocument::TextsByCode texts;
    for (const CSaxReader::Entry& entry : reader.entries)
        if (!reader.codeKnown || entry.code == reader.wantedCode)
            texts[Wide(entry.code)].insert_or_assign(Wide(entry.key), Wide(entry.text));
    return std::make_shared<const CLanguageDocument>(std::move(languages), texts,
                                                     reader.codeKnown ? &code : nullptr);
}
