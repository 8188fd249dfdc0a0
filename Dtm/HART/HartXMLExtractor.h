// Reads the frame's FDT HART data-exchange responses for the HART access
// object: the reply data bytes (attribute byteArray anywhere in the
// document, handed on as the hexadecimal text it is) and the Status element
// (deviceStatus, and one child CommunicationStatus or CommandResponse whose
// value is the communication status or the HART response code).
//
// Queries run with the prefixes fdt, fdthart, dtminfo, dt, hartident, ident
// and appId declared; unprefixed names match elements of the default
// namespace. The declarations are one text for the process, made on the
// first extractor's construction (on any thread) and never changed: every
// extractor holds a copy of it (copies of a _bstr_t share the text).
//
// The command number a data-exchange response names (attribute
// commandNumber of DataExchangeResponse) is read where it stands; a response
// without it names none.
//
// Owned by the HART access object; lives on its thread.
//
// LoadResponse reads a response with one parse: whether it is a
// communication-error document (an fdt:CommunicationError element, the
// prefix as the document writes it), and otherwise what the reads below
// take from it. A response of the plain form (HartReplyReader.h) is read in
// one pass over the parser's events, without a tree: the reads below answer
// from what that pass gathered, as their queries would from the tree, and
// GetNode loads the tree from the kept text only when it is asked. Any other
// response is loaded as a document the queries run on. The prefixes above
// are declared on a response's document only when a query names a prefix:
// the queries of a data exchange name none, and an unprefixed name matches
// the same nodes whatever is declared.
//
// Failure behaviour: LoadXML and LoadResponse pass a text that does not load on as
// CBaseException (526) with its position and keeps the previous document.
// Without a document: 528. A response without Status, deviceStatus, value
// or either status child: 545 "Missing attribute in XML" naming the missing
// query; a deviceStatus or value that is not a byte (above 255, negative, not
// a number): the conversion's _com_error. The status is then not filled.
#pragma once

#include "Dtm/HART/DataExchangeStatus.h"
#include "Dtm/HART/HartReplyReader.h"
#include "Framework/NamespaceManager.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <memory>
#include <optional>

class CHartXMLExtractor
{
public:
    CHartXMLExtractor();
    virtual ~CHartXMLExtractor() = default;

    // Replaces the loaded document when the text loads.
    void LoadXML(const _bstr_t& text);
    enum class Response
    {
        Loaded,             // the response is the loaded document now
        CommunicationError, // a communication-error document; the previous document stays
    };
    // One parse of a response (the loader's 526 passes on unchanged).
    Response LoadResponse(const _bstr_t& text);
    // The first node the query selects; null when none and not required.
    IXMLDOMNodePtr GetNode(const _bstr_t& xpath, bool required);
    // The reply data as hexadecimal text; empty when the response has none.
    _bstr_t GetByteArray();
    void ExtractStatus(BYTE& deviceStatus, int& kind, BYTE& value);
    DataExchangeStatus GetStatus();
    // The command the response names; none when it names none (a value that
    // is not a byte: the conversion's _com_error).
    std::optional<BYTE> GetCommandNumber();
    // The prefixes' declarations this extractor applies.
    const CNamespaceManager& Namespaces() const { return m_namespaces; }
    // The process's declarations every extractor starts with.
    static const CNamespaceManager& Declared();

private:
    // The document is the loaded response (the text read without a tree is let go).
    void ForgetReply();

    IXMLDOMDocument2Ptr m_document;
    // A response LoadResponse read without a tree, and its text (for the
    // tree GetNode may ask for). Made at the first such response and kept for
    // the next (an idle access object holds only the pointer); it holds the
    // loaded response while m_replyRead is set, which LoadXML and a response
    // the DOM read clear.
    struct ReadReply
    {
        CHartReply fields;
        _bstr_t text;
    };
    std::unique_ptr<ReadReply> m_reply;
    bool m_replyRead = false;
    CNamespaceManager m_namespaces;
    // The prefixes are declared on m_document.
    bool m_namespacesApplied = false;
};
