// The DTM's XML answers of one online edit model (a view's data, a
// parameter's description), parsed once for each text: the DTM answers the
// same text again and again (every value that arrives brings its
// description, every showing of a view its view data), and parsing it is most
// of the control's work for such an answer.
//
// Rules: a document is kept for each key (a view id, a parameter id; the
// caller keeps the two kinds in two objects) together with the text it was
// parsed from; asked again with the same text, the same document comes back,
// with whatever its users changed in it. That is only sound while those
// changes depend on nothing but the document's own text, so that making them
// again on the changed document leaves it as it was (the view's marking of
// write-only and read-only data, a numeric control's trimming of its value):
// a user whose change depends on anything else must not take its document
// from here. A text that does not parse gives null and is not kept; another
// text for the key replaces the kept one.
//
// Lives on: the control's apartment thread, as a member of the edit model;
// no lock. The documents go with the object.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

#include <string>
#include <unordered_map>

// Whether Parse gave the kept document or parsed the text.
enum class EAnswerSource
{
    Parsed,
    Kept,
};

class CAnswerDocuments
{
public:
    // The document of `text` for `key`: the kept one when `text` is the one
    // it was parsed from, else a new one (null when `text` does not parse).
    IXMLDOMDocument2Ptr Parse(LONG key, const _bstr_t& text);
    // The same, saying which of the two it was, for a caller that keeps what
    // it takes from a new document's text beside it.
    IXMLDOMDocument2Ptr Parse(LONG key, const _bstr_t& text, EAnswerSource& source);

private:
    struct Entry
    {
        std::u16string text;
        IXMLDOMDocument2Ptr document;
    };
    std::unordered_map<LONG, Entry> m_entries;
};
