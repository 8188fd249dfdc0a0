// Parsing of XML texts and files into libxml2 documents with the settings
// every document of the platform uses: no DTD loading, no external entities,
// no network, entity references kept as references, whitespace-only text
// dropped. The first error is reported with the fields of a parse-error
// object. Thread-safe (no shared state besides libxml2's initialisation).
#pragma once

#include "Platform/WinTypes.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>

namespace kr70::xml
{
struct ParseFailure
{
    LONG errorCode = 0; // 0: no error
    std::string reason; // UTF-8, one line
    std::string srcText;
    std::string url;
    LONG line = 0;
    LONG linepos = 0;
    LONG filepos = 0;
};

struct ParseOutcome
{
    xmlDocPtr doc = nullptr; // owned by the caller; null on failure
    bool hadDeclaration = false;
    ParseFailure failure;
    std::string fileContent; // ParseFile: the bytes read, for positions of later (validation) errors
};

// Makes libxml2 ready and installs the loader that refuses every external
// resource for our documents. Called by every entry point; cheap after the first call.
void EnsureLibraryReady();

// `utf8` is a Unicode text converted to UTF-8: an encoding named in its
// declaration is ignored.
ParseOutcome ParseUnicodeText(std::string_view utf8);
// Reads a file; the encoding comes from its BOM or declaration. `path` is
// UTF-8 with "/" or "\" separators; `url` is what errors report.
ParseOutcome ParseFile(const std::string& path, const std::string& url);
// The path of a file as ParseFile opens it: "\" as "/", a "file://" prefix
// dropped; none for a URL of another scheme.
std::optional<std::string> NativeFilePath(const std::string& path);
// Raw bytes (file content), with `url` for the error report.
ParseOutcome ParseBytes(std::string_view bytes, const std::string& url);

// Fills line, linepos, filepos and srcText of `failure` for a position in `text` (UTF-8).
void DescribePosition(std::string_view text, LONG line, LONG column, ParseFailure& failure);
} // namespace kr70::xml
