// CDocumentation: builder of the FDT documentation document
// (DTMDocumentationSchema) that the DTM hands to the frame as the
// documentation of one of its functions: a title, the DTM's version
// information and a tree of named variable lists whose variables carry a
// display text, an optional status flag, units and value ranges.
//
// A write-only builder with a cursor: Initialize starts a document whose root
// list is current; PushVariableList descends into a new list, PopVariableList
// returns to the parent list (popping the root list keeps it current),
// AddDocumentVariable appends a variable to the current list and makes it the
// current variable, which receives AddUnit and AddRange until the next push,
// pop or variable. Inside a list the nested lists come before the variables;
// inside a variable the units come first (latest first), then the ranges
// (latest first). Every text is set through the DOM, never spliced.
//
// Failure behaviour: nothing is caught or logged here. Initialize passes the
// loader's 526 on; PushVariableList without a document, AddDocumentVariable
// without a current list and AddUnit/AddRange without a current variable throw
// CBaseException 528 "Class is not initialized"; DOM failures raise
// _com_error. Elements inserted before a failure stay.
//
// Lives on: the thread that serves the documentation request; no lock.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CDocumentation
{
public:
    CDocumentation() = default;
    virtual ~CDocumentation();

    CDocumentation(const CDocumentation&) = delete;
    CDocumentation& operator=(const CDocumentation&) = delete;

    // Loads the built-in template (validated when the loader has a schema
    // cache) and sets the title, the version information and the name of the
    // root list; a second call starts a new document.
    void Initialize(const _bstr_t& title, const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                    const _bstr_t& date, const _bstr_t& rootListName);
    void PushVariableList(const _bstr_t& listName);
    void PopVariableList();
    // A null status flag (no text given) writes no fdt:statusFlag.
    void AddDocumentVariable(const _bstr_t& name, const _bstr_t& display, const _bstr_t& statusFlag = _bstr_t());
    // An empty unit adds nothing.
    void AddUnit(const _bstr_t& unit);
    // Both bounds empty add nothing; otherwise both bound elements are written.
    void AddRange(const _bstr_t& lower, const _bstr_t& upper);
    // The document's XML text, not validated; empty before Initialize.
    _bstr_t GetXML();
    // The DOM document (shared, not copied); null before Initialize.
    IXMLDOMDocument2Ptr GetDocument() const { return m_document; }

private:
    IXMLDOMElementPtr CreateDocumentationElement(const _bstr_t& name);
    IXMLDOMElementPtr CreateFdtElement(const _bstr_t& qualifiedName);

    IXMLDOMDocument2Ptr m_document;
    IXMLDOMNodePtr m_currentList;
    IXMLDOMNodePtr m_currentVariable;
};
