#include "Platform/Xml/XmlParser.h"

#include "Platform/MsXml.h"
#include "Platform/Xml/NodeOps.h"
#include "Platform/Xml/XmlText.h"

#include <libxml/parser.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace kr70::xml
{
namespace
{
// Set as the _private of our parser contexts, so that the entity loader
// refuses resources only for them.
char g_ourContextTag;
xmlExternalEntityLoader g_previousLoader = nullptr;

xmlParserInputPtr RefusingLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt)
{
    if (ctxt && ctxt->_private == &g_ourContextTag)
        return nullptr; // DTDs and external entities are never read
    return g_previousLoader ? g_previousLoader(url, id, ctxt) : nullptr;
}

struct ErrorCapture
{
    bool have = false;
    int code = 0;
    int line = 0;
    int column = 0;
    std::string message;
};

void CaptureError(void* userData, xmlErrorPtr error)
{
    auto* capture = static_cast<ErrorCapture*>(userData);
    if (!capture || !error || capture->have || error->level < XML_ERR_ERROR)
        return;
    capture->have = true;
    capture->code = error->code;
    capture->line = error->line;
    capture->column = error->int2;
    capture->message = error->message ? error->message : "XML parse error";
    while (!capture->message.empty() && (capture->message.back() == '\n' || capture->message.back() == '\r'))
        capture->message.pop_back();
}

bool StartsWithDeclaration(std::string_view text)
{
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    if (text.size() < 6 || text.substr(0, 5) != "<?xml")
        return false;
    const char c = text[5];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWithUtf16Declaration(std::string_view bytes)
{
    // "<?xml" in UTF-16 (either order), after an optional BOM.
    std::string ascii;
    std::size_t start = 0;
    if (bytes.size() >= 2 && ((static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) ||
                              (static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)))
        start = 2;
    for (std::size_t i = start; i + 1 < bytes.size() && ascii.size() < 6; i += 2)
    {
        const char a = bytes[i], b = bytes[i + 1];
        ascii.push_back(a != 0 ? a : b);
    }
    return StartsWithDeclaration(ascii);
}

ParseOutcome Parse(std::string_view bytes, const std::string& url, bool unicodeText)
{
    EnsureLibraryReady();
    ParseOutcome outcome;
    outcome.failure.url = url;
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    {
        outcome.failure.errorCode = XML_E_PARSE_BASE | XML_ERR_NO_MEMORY;
        outcome.failure.reason = "The document is too large.";
        return outcome;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
    {
        outcome.failure.errorCode = XML_E_PARSE_BASE | XML_ERR_NO_MEMORY;
        outcome.failure.reason = "Out of memory.";
        return outcome;
    }
    ctxt->_private = &g_ourContextTag;
    ErrorCapture capture;
    // Error reports go to our handler for this thread only (libxml2 keeps it per thread).
    xmlStructuredErrorFunc previousHandler = xmlStructuredError;
    void* previousContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(&capture, &CaptureError);

    // NOBLANKS spares most blank text nodes (it honours xml:space); StripBlankText removes the rest.
    int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NOBLANKS;
    if (unicodeText)
        options |= XML_PARSE_IGNORE_ENC;
    // A Unicode text is UTF-8 already. Named, the encoding sends every byte
    // through libxml2's converter, a copy in small chunks that costs a fifth
    // of the parse of a short document. Unnamed, libxml2 reads the bytes as
    // UTF-8 when what it detects from the first four is UTF-8 or nothing; a
    // text for which it would detect another encoding, or with a NUL
    // anywhere, keeps the named encoding and so is read as before.
    const char* encoding = nullptr;
    if (unicodeText)
    {
        const xmlCharEncoding detected =
            bytes.size() >= 4 ? xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.data()), 4)
                              : XML_CHAR_ENCODING_NONE;
        const bool readAsItStands = (detected == XML_CHAR_ENCODING_UTF8 || detected == XML_CHAR_ENCODING_NONE) &&
                                    std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
        if (!readAsItStands)
            encoding = "UTF-8";
    }
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), url.empty() ? nullptr : url.c_str(),
                                      encoding, options);
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlSetStructuredErrorFunc(previousContext, previousHandler);
    if (!capture.have && ctxt->lastError.code != XML_ERR_OK)
        CaptureError(&capture, &ctxt->lastError);
    xmlFreeParserCtxt(ctxt);

    if (!doc || !wellFormed || capture.have || !xmlDocGetRootElement(doc))
    {
        if (doc)
            xmlFreeDoc(doc);
        ParseFailure& f = outcome.failure;
        if (!capture.have)
        {
            capture.code = XML_ERR_DOCUMENT_EMPTY;
            capture.message = "XML document must have a top level element.";
        }
        f.errorCode = capture.code == XML_ERR_DOCUMENT_EMPTY ? XML_E_EMPTY_DOCUMENT
                                                               : static_cast<LONG>(XML_E_PARSE_BASE | (capture.code & 0xFFF));
        f.reason = capture.message;
        if (unicodeText || !StartsWithUtf16Declaration(bytes))
            DescribePosition(bytes, capture.line, capture.column, f);
        else
        {
            f.line = capture.line;
            f.linepos = capture.column;
        }
        return outcome;
    }
    // Read with the encoding named, a document records it; the serialiser
    // escapes every non-ASCII character of an attribute of a document that
    // records none.
    if (unicodeText && !doc->encoding)
        doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    StripBlankText(reinterpret_cast<xmlNodePtr>(doc));
    outcome.doc = doc;
    outcome.hadDeclaration = StartsWithDeclaration(bytes) || StartsWithUtf16Declaration(bytes);
    return outcome;
}
} // namespace

void EnsureLibraryReady()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        g_previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(&RefusingLoader);
    });
}

void DescribePosition(std::string_view text, LONG line, LONG column, ParseFailure& failure)
{
    failure.line = line;
    failure.linepos = column;
    if (line <= 0)
        return;
    std::size_t start = 0;
    for (LONG l = 1; l < line; ++l)
    {
        const auto nl = text.find('\n', start);
        if (nl == std::string_view::npos)
            return;
        start = nl + 1;
    }
    auto end = text.find('\n', start);
    if (end == std::string_view::npos)
        end = text.size();
    std::string_view src = text.substr(start, end - start);
    if (!src.empty() && src.back() == '\r')
        src.remove_suffix(1);
    failure.srcText.assign(src);
    // Character offset of the error: the UTF-16 length of what precedes it.
    std::size_t lineUnits = 0;
    std::size_t byte = 0;
    const std::size_t wantedChars = column > 0 ? static_cast<std::size_t>(column - 1) : 0;
    for (std::size_t chars = 0; byte < src.size() && chars < wantedChars; ++chars)
    {
        const auto b = static_cast<unsigned char>(src[byte]);
        const std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        lineUnits += len == 4 ? 2 : 1;
        byte += len;
    }
    failure.filepos = static_cast<LONG>(Utf16Length(text.substr(0, start)) + lineUnits);
}

ParseOutcome ParseUnicodeText(std::string_view utf8) { return Parse(utf8, std::string(), true); }

ParseOutcome ParseBytes(std::string_view bytes, const std::string& url) { return Parse(bytes, url, false); }

std::optional<std::string> NativeFilePath(const std::string& path)
{
    std::string native = path;
    for (char& c : native)
        if (c == '\\')
            c = '/';
    if (native.find("://") != std::string::npos && native.rfind("file://", 0) != 0)
        return std::nullopt;
    if (native.rfind("file://", 0) == 0)
        native.erase(0, 7);
    return native;
}

ParseOutcome ParseFile(const std::string& path, const std::string& url)
{
    const std::optional<std::string> native = NativeFilePath(path);
    ParseOutcome outcome;
    outcome.failure.url = url;
    if (!native)
    {
        outcome.failure.errorCode = XML_E_FILE_NOT_READABLE;
        outcome.failure.reason = "Only local files can be loaded: " + url;
        return outcome;
    }
    std::ifstream in(*native, std::ios::binary);
    if (!in)
    {
        outcome.failure.errorCode = XML_E_FILE_NOT_READABLE;
        outcome.failure.reason = "The system cannot locate the object specified: " + url;
        return outcome;
    }
    // Read in blocks: a character at a time costs more than the parse of a small file.
    std::string bytes;
    char block[16384];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
    {
        outcome.failure.errorCode = XML_E_FILE_NOT_READABLE;
        outcome.failure.reason = "The file could not be read: " + url;
        return outcome;
    }
    ParseOutcome parsed = Parse(bytes, url, false);
    parsed.fileContent = std::move(bytes);
    return parsed;
}
} // namespace kr70::xml
