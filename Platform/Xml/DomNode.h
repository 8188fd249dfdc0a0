// DomNode: the COM object of every DOM node, and of the document itself.
//
// One class answers all node interfaces; QueryInterface hands out only those
// that fit the node's type (IXMLDOMElement for elements, IXMLDOMAttribute
// for attributes and namespace declarations, IXMLDOMText/IXMLDOMComment,
// IXMLDOMDocument2 for the document). A libxml2 node has at most one wrapper
// at a time (its `_private` points to it), so the same node always gives the
// same interface pointers while anybody holds them.
//
// Lifetime: a node wrapper holds its document object and its XmlTree; the
// node stays valid while the wrapper lives, also when it is cut out of the
// tree or the document is reloaded (the old tree lives on until its last
// wrapper goes). The document object holds the current tree.
//
// Lives on: the thread that uses the document (one thread at a time).
#pragma once

#include "Platform/MsXml.h"
#include "Platform/Xml/ComSupport.h"
#include "Platform/Xml/SelectionNamespaces.h"
#include "Platform/Xml/XmlParser.h"
#include "Platform/Xml/XmlTree.h"

#include <libxml/tree.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace kr70::xml
{
class SchemaCollection;
class DomNodeList;

// Private interface id: QueryInterface with it yields the DomNode itself
// (with a reference), so that nodes passed in can be recognised as ours.
inline constexpr IID IID_Kr70DomNodeImpl = MakeGuid("6A1E32C0-5B7D-4E0B-9F3A-0C7D5E21A901");

class DomNode final : public IXMLDOMDocument2,
                      public IXMLDOMElement,
                      public IXMLDOMAttribute,
                      public IXMLDOMText,
                      public IXMLDOMComment,
                      public ISupportErrorInfo
{
public:
    // A new empty document (one reference).
    static DomNode* CreateDocument();
    // A document over an existing tree (takes the caller's tree reference).
    static DomNode* CreateDocument(XmlTree* tree);
    // The wrapper of a node of `document`'s world (one new reference); null when out of memory.
    static DomNode* Wrap(DomNode* document, XmlTree* tree, xmlNodePtr node);
    // Our object behind an interface (one new reference), or null for foreign objects.
    static DomNode* FromInterface(IUnknown* unknown);

    IXMLDOMNode* AsNode() noexcept { return static_cast<IXMLDOMElement*>(this); }
    xmlNodePtr Node() const noexcept { return m_node; }
    XmlTree* Tree() const noexcept { return m_tree.get(); }
    bool IsDocument() const noexcept { return m_state != nullptr; }
    bool IsNamespaceDeclaration() const noexcept { return m_nsDecl != nullptr; }
    DomNode* Document() noexcept { return m_document ? m_document : this; }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    KR70_XML_DISPATCH_NOT_IMPLEMENTED
    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IXMLDOMNode
    HRESULT get_nodeName(BSTR* name) override;
    HRESULT get_nodeValue(VARIANT* value) override;
    HRESULT put_nodeValue(VARIANT value) override;
    HRESULT get_nodeType(DOMNodeType* type) override;
    HRESULT get_parentNode(IXMLDOMNode** parent) override;
    HRESULT get_childNodes(IXMLDOMNodeList** childList) override;
    HRESULT get_firstChild(IXMLDOMNode** firstChild) override;
    HRESULT get_lastChild(IXMLDOMNode** lastChild) override;
    HRESULT get_previousSibling(IXMLDOMNode** previousSibling) override;
    HRESULT get_nextSibling(IXMLDOMNode** nextSibling) override;
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributeMap) override;
    HRESULT raw_insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) override;
    HRESULT raw_replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) override;
    HRESULT raw_removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) override;
    HRESULT raw_appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override;
    HRESULT raw_hasChildNodes(VARIANT_BOOL* hasChild) override;
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override;
    HRESULT raw_cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) override;
    HRESULT get_text(BSTR* text) override;
    HRESULT put_text(BSTR text) override;
    HRESULT get_nodeTypedValue(VARIANT* typedValue) override;
    HRESULT put_nodeTypedValue(VARIANT typedValue) override;
    HRESULT get_xml(BSTR* xmlString) override;
    HRESULT raw_selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) override;
    HRESULT raw_selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) override;
    HRESULT get_namespaceURI(BSTR* namespaceURI) override;
    HRESULT get_prefix(BSTR* prefixString) override;
    HRESULT get_baseName(BSTR* nameString) override;

    // IXMLDOMDocument
    HRESULT get_documentElement(IXMLDOMElement** element) override;
    HRESULT putref_documentElement(IXMLDOMElement* element) override;
    HRESULT raw_createElement(BSTR tagName, IXMLDOMElement** element) override;
    HRESULT raw_createTextNode(BSTR data, IXMLDOMText** text) override;
    HRESULT raw_createComment(BSTR data, IXMLDOMComment** comment) override;
    HRESULT raw_createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT raw_createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
    HRESULT get_parseError(IXMLDOMParseError** errorObj) override;
    HRESULT get_async(VARIANT_BOOL* isAsync) override;
    HRESULT put_async(VARIANT_BOOL isAsync) override;
    HRESULT get_validateOnParse(VARIANT_BOOL* isValidating) override;
    HRESULT put_validateOnParse(VARIANT_BOOL isValidating) override;
    HRESULT get_resolveExternals(VARIANT_BOOL* isResolving) override;
    HRESULT put_resolveExternals(VARIANT_BOOL isResolving) override;
    HRESULT raw_load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override;
    HRESULT raw_loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) override;

    // IXMLDOMDocument2
    HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaceCollection) override;
    HRESULT get_schemas(VARIANT* otherCollection) override;
    HRESULT putref_schemas(VARIANT otherCollection) override;
    HRESULT raw_validate(IXMLDOMParseError** errorObj) override;
    HRESULT raw_setProperty(BSTR name, VARIANT value) override;
    HRESULT raw_getProperty(BSTR name, VARIANT* value) override;

    // IXMLDOMElement
    HRESULT get_tagName(BSTR* tagName) override;
    HRESULT raw_getAttribute(BSTR name, VARIANT* value) override;
    HRESULT raw_setAttribute(BSTR name, VARIANT value) override;
    HRESULT raw_removeAttribute(BSTR name) override;
    HRESULT raw_getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode) override;
    HRESULT raw_setAttributeNode(IXMLDOMAttribute* domAttribute, IXMLDOMAttribute** attributeNode) override;

    // IXMLDOMAttribute
    HRESULT get_name(BSTR* attributeName) override;
    HRESULT get_value(VARIANT* attributeValue) override;
    HRESULT put_value(VARIANT attributeValue) override;

    // IXMLDOMCharacterData
    HRESULT get_data(BSTR* data) override;
    HRESULT put_data(BSTR data) override;
    HRESULT get_length(LONG* dataLength) override;

    // Shared with the attribute map (element wrappers only).
    HRESULT SetAttributeNode(DomNode* attribute, DomNode** replaced);
    HRESULT RemoveAttributeNamed(const std::string& name, DomNode** removed);
    xmlAttrPtr FindAttribute(const std::string& qualifiedName) const noexcept;
    xmlNsPtr FindNamespaceDeclaration(const std::string& qualifiedName) const noexcept;
    // Wraps a namespace declaration of this element (one new reference).
    DomNode* WrapNamespaceDeclaration(xmlNsPtr ns);

private:
    struct DocumentState;

    DomNode(DomNode* document, XmlTree* tree, xmlNodePtr node, xmlNsPtr nsDecl) noexcept;
    ~DomNode();

    HRESULT Error(HRESULT hr, const std::string& description) const noexcept;
    DOMNodeType Type() const noexcept;
    std::string OwnText() const;
    HRESULT SetOwnText(const std::string& text);
    HRESULT ReturnNode(xmlNodePtr node, IXMLDOMNode** out);
    // Adopts a node just made for this document as floating and hands out
    // its wrapper as `I` (one reference); E_OUTOFMEMORY when `node` is null.
    template <class I> HRESULT ReturnCreated(xmlNodePtr node, I** out);
    // `replacing`: the child that the caller removes next (lets a document's element be replaced).
    HRESULT InsertChild(DomNode* child, DomNode* before, xmlNodePtr replacing = nullptr);
    HRESULT Select(BSTR queryString, bool first, std::vector<xmlNodePtr>& result);
    HRESULT Load(const ParseOutcome& outcome, std::string_view sourceForPositions, VARIANT_BOOL* isSuccessful);
    void ReplaceTree(XmlTree* tree) noexcept;
    const SelectionNamespaces* Selection() noexcept;
    DocumentState& State() noexcept { return *Document()->m_state; }
    // Moves the wrappers in a subtree that changed trees to the new tree and document.
    static void RetargetWrappers(xmlNodePtr root, XmlTree* tree, DomNode* document) noexcept;

    std::atomic<ULONG> m_refs{1};
    DomNode* m_document;  // holds a reference; null for the document object itself
    TreeRef m_tree;
    xmlNodePtr m_node;    // the node (xmlAttr cast for attributes); the owner element of a namespace declaration
    xmlNsPtr m_nsDecl;    // the namespace declaration shown as an attribute, else null
    std::unique_ptr<DocumentState> m_state; // the document object's state
};
} // namespace kr70::xml
