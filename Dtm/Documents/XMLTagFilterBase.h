// The tag filters: they reduce the DTM's outgoing XML documents (parameter
// document, DTM information document, function list) to what the frame's FDT
// version understands. The DTM object applies the filter of the active FDT
// version extender only to a text that failed validation against the frame's
// schemas, and validates the filtered text once more.
//
// Filters form a chain: each concrete filter owns the next one as a member
// and hands it every document after its own work; CXMLTagFilterDummy ends the
// chain. The three document operations rewrite the caller's text in place and
// never throw: failures are written to the log and the caller goes on with
// the text it holds afterwards.
//
// The edit operations below do one DOM change each and write one log line
// with the DTM tag as source; a failed change is logged at level 1 and
// skipped, so a filter goes on with its next step.
//
// Lives on: the calling thread (the frame thread); no state besides the status
// pointer, every call works on a document of its own.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class IDTMStatus;

class CXMLTagFilterBase
{
public:
    // The status interface is not owned and may be null (then the log lines
    // carry an empty source); it is only asked for the DTM tag.
    explicit CXMLTagFilterBase(IDTMStatus* status);
    virtual ~CXMLTagFilterBase() = default;

    CXMLTagFilterBase(const CXMLTagFilterBase&) = delete;
    CXMLTagFilterBase& operator=(const CXMLTagFilterBase&) = delete;

    virtual void FilterParameterDocument(_bstr_t& xml) = 0;
    virtual void FilterInformationDocument(_bstr_t& xml) = 0;
    virtual void FilterFunctionsDocument(_bstr_t& xml) = 0;

    // Removes the attribute (a missing one is no error) and logs
    // "Removed attribute "<name>" from node "<node>" in <document>".
    void RemoveXMLAttribute(IXMLDOMNodePtr node, const _bstr_t& attributeName, const _bstr_t& documentName,
                            LONG logLevel);
    // Removes the node from its parent and logs "Removed element "<node>" from <document>".
    void RemoveXMLElement(IXMLDOMNodePtr node, const _bstr_t& documentName, LONG logLevel);
    // Puts the new node in the old node's place and logs
    // "Replaced element "<old>" with "<new>" from <document>".
    void ReplaceXMLElement(IXMLDOMNodePtr oldNode, IXMLDOMNodePtr newNode, const _bstr_t& documentName, LONG logLevel);

protected:
    // The DTM tag for log lines; empty without a status or when it cannot be read.
    _bstr_t GetTag() const;

    IDTMStatus* m_status;
};
