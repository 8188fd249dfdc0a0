// The platform XML parser: DOM documents, nodes, node lists, attribute maps,
// parse errors and the XDR schema collection, as COM objects created with
// CoCreateInstance(CLSID_DOMDocument30 / CLSID_XMLSchemaCache30).
//
// NAMING CONVENTIONS (every caller codes against these):
//   * Raw virtual methods answer an HRESULT and never throw:
//       - a property getter is  get_<name>(T* out)            e.g. get_xml(BSTR*), get_nodeType(DOMNodeType*)
//       - a property setter is  put_<name>(T value)           e.g. put_text(BSTR), put_async(VARIANT_BOOL)
//       - an interface setter   putref_<name>(T value)        e.g. putref_schemas(VARIANT)
//       - an indexed property   get_<name>(LONG index, T* out) e.g. get_item(LONG, IXMLDOMNode**)
//       - a method is           raw_<name>(args..., T* out)   e.g. raw_selectSingleNode(BSTR, IXMLDOMNode**)
//     Out-texts are new BSTRs the caller frees; out-interfaces carry a reference
//     the caller releases. "Nothing there" is S_FALSE with a null/VT_NULL result
//     (selectSingleNode without a match, getAttribute of a missing attribute,
//     parentNode of a detached node, ...). Failures return E_FAIL, E_INVALIDARG,
//     E_POINTER (null out-pointer) or E_OUTOFMEMORY; E_FAIL and E_INVALIDARG
//     come with the thread's error information (IErrorInfo) describing them.
//   * Non-virtual inline wrappers throw _com_error on a failed HRESULT (with the
//     error information) and return smart pointers, _bstr_t or _variant_t:
//       - property getter  Get<name>()           e.g. Getxml(), GetnodeName(), GetdocumentElement()
//       - property setter  Put<name>(value)      e.g. Puttext(_bstr_t), PutnodeValue(_variant_t)
//       - interface setter PutRef<name>(value)   e.g. PutRefschemas(_variant_t)
//       - indexed property Get<name>(index)      e.g. Getitem(0), GetnamespaceURI(0)
//       - method           <name>(args...)       e.g. selectSingleNode(u"//fdt:Tag"), loadXML(text)
//     A wrapper whose raw method answered S_FALSE returns a null pointer or a
//     VT_NULL variant; it does not throw.
//   * Smart pointers: IXMLDOMNodePtr, IXMLDOMDocument2Ptr, ... (_com_ptr_t).
//
// BEHAVIOUR the callers rely on:
//   * Loading is synchronous whatever `async` says. Whitespace-only text nodes
//     are dropped on load (the parser keeps no insignificant white space).
//     DTDs and external entities are never loaded, nothing is fetched from the
//     network, and entity references to external entities stay unresolved.
//   * A failed load (not well-formed, unreadable file, invalid against the
//     schemas) returns VARIANT_FALSE, leaves the document empty and fills
//     parseError (errorCode < 0, reason, line, linepos, filepos, srcText, url).
//   * Queries (selectNodes/selectSingleNode) use the parser's default selection
//     language: a query starting with "/" or "//" starts at the document root
//     even when it is run on a node (for a node outside the document tree: at
//     the top of its own tree); a position predicate counts from 0; an
//     unprefixed name matches elements written without a prefix (the default
//     namespace or none); a prefix declared with the document property
//     "SelectionNamespaces" ("xmlns:p='uri' xmlns:q='uri2'") matches by
//     namespace URI, any other prefix matches the prefix the document writes.
//     Supported forms: absolute and relative paths, "//" anywhere, ".", "..",
//     "*", "p:*", "@name", "@p:name", "@*", predicates with a 0-based index
//     "[n]", existence "[@a]" / "[p:child]" / "[child/@a]", comparisons of a
//     path with a literal or number ("=", "!="), "and", "or", "not(...)",
//     parentheses, and unions "A|B" or "(A|B)". A query outside these forms
//     (or with an unterminated literal) fails: raw methods return E_FAIL with
//     error information, wrappers throw _com_error.
//   * XDR validation on load: with validateOnParse on and a schema collection
//     attached (putref_schemas), every element whose namespace ("x-schema:...")
//     has a schema in the collection is validated; declared attribute defaults
//     are written into the document. Namespaces without a schema are not
//     validated (no schema is ever fetched by its namespace name).
//   * Every object may be used by one thread at a time; reference counts are
//     atomic. A schema collection may be shared by documents on several threads.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

enum DOMNodeType : LONG
{
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

// Classes.
inline constexpr CLSID CLSID_DOMDocument30 = MakeGuid("F5078F32-C551-11D3-89B9-0000F81FE221");
inline constexpr CLSID CLSID_XMLSchemaCache30 = MakeGuid("F5078F34-C551-11D3-89B9-0000F81FE221");

// parseError.errorCode values of this parser. Not-well-formed input gives
// XML_E_PARSE_BASE + the parser's own error number (always below 0x1000).
inline constexpr LONG XML_E_PARSE_BASE = static_cast<LONG>(0xC00CE000u);
inline constexpr LONG XML_E_FILE_NOT_READABLE = static_cast<LONG>(0x800C0006u); // load(): no such file, or a URL
inline constexpr LONG XML_E_EMPTY_DOCUMENT = static_cast<LONG>(0xC00CE558u);
// Validation failures (XDR).
inline constexpr LONG XML_E_UNDECLARED_ELEMENT = static_cast<LONG>(0xC00CE101u);
inline constexpr LONG XML_E_INVALID_CONTENT = static_cast<LONG>(0xC00CE102u);
inline constexpr LONG XML_E_TEXT_NOT_ALLOWED = static_cast<LONG>(0xC00CE103u);
inline constexpr LONG XML_E_UNDECLARED_ATTRIBUTE = static_cast<LONG>(0xC00CE104u);
inline constexpr LONG XML_E_MISSING_ATTRIBUTE = static_cast<LONG>(0xC00CE105u);
inline constexpr LONG XML_E_INVALID_VALUE = static_cast<LONG>(0xC00CE106u);
inline constexpr LONG XML_E_DUPLICATE_ID = static_cast<LONG>(0xC00CE107u);
inline constexpr LONG XML_E_UNRESOLVED_IDREF = static_cast<LONG>(0xC00CE108u);
inline constexpr LONG XML_E_UNRESOLVED_TYPE = static_cast<LONG>(0xC00CE109u);

struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMDocument2;
struct IXMLDOMElement;
struct IXMLDOMAttribute;
struct IXMLDOMText;
struct IXMLDOMComment;
struct IXMLDOMParseError;
struct IXMLDOMSchemaCollection;

_COM_SMARTPTR_TYPEDEF(IXMLDOMNode, uuidof<IXMLDOMNode>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMNodeList, uuidof<IXMLDOMNodeList>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMNamedNodeMap, uuidof<IXMLDOMNamedNodeMap>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument, uuidof<IXMLDOMDocument>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument2, uuidof<IXMLDOMDocument2>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMElement, uuidof<IXMLDOMElement>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMAttribute, uuidof<IXMLDOMAttribute>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMText, uuidof<IXMLDOMText>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMComment, uuidof<IXMLDOMComment>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMParseError, uuidof<IXMLDOMParseError>());
_COM_SMARTPTR_TYPEDEF(IXMLDOMSchemaCollection, uuidof<IXMLDOMSchemaCollection>());

// ---- Node ----------------------------------------------------------------------------------------
struct IXMLDOMNode : IDispatch
{
    // Qualified name ("fdt:Tag"); "#text", "#comment", "#document", "#cdata-section" for the others.
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    // VT_BSTR for attributes, text, comments, CDATA and processing instructions; VT_NULL otherwise.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    // Converted to text; fails (E_FAIL) on elements and documents.
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // The owner element is not the parent of an attribute (S_FALSE, null), as in the DOM.
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** childList) = 0; // live list
    virtual HRESULT get_firstChild(IXMLDOMNode** firstChild) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** lastChild) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** previousSibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** nextSibling) = 0;
    // Live map of an element's attributes (namespace declarations included,
    // first); S_FALSE with null for other nodes.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributeMap) = 0;
    // refChild: VT_EMPTY/VT_NULL/null interface appends; else an IXMLDOMNode child of this node.
    // A node of another document (or a detached one) is moved here.
    virtual HRESULT raw_insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT raw_replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) = 0;
    virtual HRESULT raw_removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) = 0;
    virtual HRESULT raw_appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT raw_hasChildNodes(VARIANT_BOOL* hasChild) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    // The copy belongs to the same document and is in no tree.
    virtual HRESULT raw_cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) = 0;
    // Element/document: the text of all descendants; put replaces all children by one text node.
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    // Without schema types: as nodeValue for valued nodes, the text (VT_BSTR) for elements.
    virtual HRESULT get_nodeTypedValue(VARIANT* typedValue) = 0;
    virtual HRESULT put_nodeTypedValue(VARIANT typedValue) = 0;
    // Serialised text. For a node below the document element, the namespace
    // declarations it needs from its ancestors are written on it.
    virtual HRESULT get_xml(BSTR* xmlString) = 0;
    virtual HRESULT raw_selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) = 0;
    virtual HRESULT raw_selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) = 0;
    virtual HRESULT get_namespaceURI(BSTR* namespaceURI) = 0; // "" without a namespace
    virtual HRESULT get_prefix(BSTR* prefixString) = 0;
    virtual HRESULT get_baseName(BSTR* nameString) = 0;       // the local name

    // Wrappers (throw _com_error on failure).
    _bstr_t GetnodeName();
    _variant_t GetnodeValue();
    void PutnodeValue(const _variant_t& value);
    DOMNodeType GetnodeType();
    IXMLDOMNodePtr GetparentNode();
    IXMLDOMNodeListPtr GetchildNodes();
    IXMLDOMNodePtr GetfirstChild();
    IXMLDOMNodePtr GetlastChild();
    IXMLDOMNodePtr GetpreviousSibling();
    IXMLDOMNodePtr GetnextSibling();
    IXMLDOMNamedNodeMapPtr Getattributes();
    IXMLDOMNodePtr insertBefore(IXMLDOMNode* newChild, const _variant_t& refChild);
    IXMLDOMNodePtr replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild);
    IXMLDOMNodePtr removeChild(IXMLDOMNode* childNode);
    IXMLDOMNodePtr appendChild(IXMLDOMNode* newChild);
    VARIANT_BOOL hasChildNodes();
    IXMLDOMDocumentPtr GetownerDocument();
    IXMLDOMNodePtr cloneNode(VARIANT_BOOL deep);
    _bstr_t Gettext();
    void Puttext(const _bstr_t& text);
    _variant_t GetnodeTypedValue();
    void PutnodeTypedValue(const _variant_t& typedValue);
    _bstr_t Getxml();
    IXMLDOMNodeListPtr selectNodes(const _bstr_t& queryString);
    IXMLDOMNodePtr selectSingleNode(const _bstr_t& queryString); // null when nothing matches
    _bstr_t GetnamespaceURI();
    _bstr_t Getprefix();
    _bstr_t GetbaseName();

protected:
    ~IXMLDOMNode() = default;
};
KR70_INTERFACE_ID(IXMLDOMNode, "2933BF80-7B36-11D2-B20E-00C04F983E60")

// ---- Node list -------------------------------------------------------------------------------------
// selectNodes answers a snapshot in document order; childNodes is live.
struct IXMLDOMNodeList : IDispatch
{
    virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0; // S_FALSE, null outside 0..length-1
    virtual HRESULT get_length(LONG* listLength) = 0;
    virtual HRESULT raw_nextNode(IXMLDOMNode** nextItem) = 0;         // S_FALSE, null at the end
    virtual HRESULT raw_reset() = 0;

    IXMLDOMNodePtr Getitem(LONG index);
    LONG Getlength();
    IXMLDOMNodePtr nextNode();
    void reset();

protected:
    ~IXMLDOMNodeList() = default;
};
KR70_INTERFACE_ID(IXMLDOMNodeList, "2933BF82-7B36-11D2-B20E-00C04F983E60")

// ---- Attribute map ----------------------------------------------------------------------------------
// Names are qualified names as written ("fdt:tag", "xmlns:fdt").
struct IXMLDOMNamedNodeMap : IDispatch
{
    virtual HRESULT raw_getNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;          // S_FALSE, null: none
    virtual HRESULT raw_setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) = 0; // an attribute node
    virtual HRESULT raw_removeNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;       // S_FALSE, null: none
    virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT get_length(LONG* listLength) = 0;
    virtual HRESULT raw_nextNode(IXMLDOMNode** nextItem) = 0;
    virtual HRESULT raw_reset() = 0;

    IXMLDOMNodePtr getNamedItem(const _bstr_t& name);
    IXMLDOMNodePtr setNamedItem(IXMLDOMNode* newItem);
    IXMLDOMNodePtr removeNamedItem(const _bstr_t& name);
    IXMLDOMNodePtr Getitem(LONG index);
    LONG Getlength();
    IXMLDOMNodePtr nextNode();
    void reset();

protected:
    ~IXMLDOMNamedNodeMap() = default;
};
KR70_INTERFACE_ID(IXMLDOMNamedNodeMap, "2933BF83-7B36-11D2-B20E-00C04F983E60")

// ---- Parse error ---------------------------------------------------------------------------------
// errorCode 0 (and empty texts) after a successful load.
struct IXMLDOMParseError : IDispatch
{
    virtual HRESULT get_errorCode(LONG* errorCode) = 0;
    virtual HRESULT get_url(BSTR* urlString) = 0;        // the path given to load(); "" for loadXML
    virtual HRESULT get_reason(BSTR* reasonString) = 0;  // one line, naming the offending element for validation
    virtual HRESULT get_srcText(BSTR* sourceString) = 0; // the source line of the error
    virtual HRESULT get_line(LONG* lineNumber) = 0;      // 1-based
    virtual HRESULT get_linepos(LONG* linePosition) = 0; // 1-based column
    virtual HRESULT get_filepos(LONG* filePosition) = 0; // 0-based character offset of the error

    LONG GeterrorCode();
    _bstr_t Geturl();
    _bstr_t Getreason();
    _bstr_t GetsrcText();
    LONG Getline();
    LONG Getlinepos();
    LONG Getfilepos();

protected:
    ~IXMLDOMParseError() = default;
};
KR70_INTERFACE_ID(IXMLDOMParseError, "3EFAA426-272F-11D2-836F-0000F87A7782")

// ---- Schema collection --------------------------------------------------------------------------
// XDR schemas keyed by namespace ("x-schema:FDTDataTypesSchema.xml"). Also the
// type of a document's `namespaces` list (URIs only; get answers null there,
// and add/remove fail).
struct IXMLDOMSchemaCollection : IDispatch
{
    // `schema`: a file path (VT_BSTR; "\" separators accepted) or a loaded DOM
    // document/node (VT_DISPATCH/VT_UNKNOWN). Replaces an earlier schema of the
    // namespace. A schema that cannot be read, is no XDR schema or uses a
    // construct this validator does not know fails with E_FAIL and a description.
    virtual HRESULT raw_add(BSTR namespaceURI, VARIANT schema) = 0;
    virtual HRESULT raw_get(BSTR namespaceURI, IXMLDOMNode** schemaNode) = 0; // S_FALSE, null: none
    virtual HRESULT raw_remove(BSTR namespaceURI) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get_namespaceURI(LONG index, BSTR* length) = 0; // in the order of adding
    virtual HRESULT raw_addCollection(IXMLDOMSchemaCollection* otherCollection) = 0;

    void add(const _bstr_t& namespaceURI, const _variant_t& schema);
    IXMLDOMNodePtr get(const _bstr_t& namespaceURI);
    void remove(const _bstr_t& namespaceURI);
    LONG Getlength();
    _bstr_t GetnamespaceURI(LONG index);
    void addCollection(IXMLDOMSchemaCollection* otherCollection);

protected:
    ~IXMLDOMSchemaCollection() = default;
};
KR70_INTERFACE_ID(IXMLDOMSchemaCollection, "373984C8-B845-449B-91E7-45AC83036ADE")

// ---- Document ---------------------------------------------------------------------------------------
struct IXMLDOMDocument : IXMLDOMNode
{
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0; // S_FALSE, null when empty
    virtual HRESULT putref_documentElement(IXMLDOMElement* element) = 0;
    // A qualified name; a prefix is bound to the namespace in scope where the
    // element is inserted (so "fdt:X" under a root declaring fdt serialises as written).
    virtual HRESULT raw_createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT raw_createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT raw_createComment(BSTR data, IXMLDOMComment** comment) = 0;
    virtual HRESULT raw_createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    // type: NODE_ELEMENT, NODE_ATTRIBUTE, NODE_TEXT, NODE_COMMENT as a number or as
    // "element", "attribute", "text", "comment"; namespaceURI "" for none.
    virtual HRESULT raw_createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** errorObj) = 0; // of the last load
    virtual HRESULT get_async(VARIANT_BOOL* isAsync) = 0;             // default VARIANT_TRUE; loads are synchronous anyway
    virtual HRESULT put_async(VARIANT_BOOL isAsync) = 0;
    virtual HRESULT get_validateOnParse(VARIANT_BOOL* isValidating) = 0; // default VARIANT_TRUE
    virtual HRESULT put_validateOnParse(VARIANT_BOOL isValidating) = 0;
    // Kept for callers; external definitions are never resolved.
    virtual HRESULT get_resolveExternals(VARIANT_BOOL* isResolving) = 0;
    virtual HRESULT put_resolveExternals(VARIANT_BOOL isResolving) = 0;
    // xmlSource: a file path (VT_BSTR; "\" separators accepted). URLs other than
    // plain paths fail. The encoding comes from the file (BOM or declaration).
    virtual HRESULT raw_load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
    // The text is Unicode already; an encoding in its declaration is ignored.
    virtual HRESULT raw_loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) = 0;

    IXMLDOMElementPtr GetdocumentElement();
    void PutRefdocumentElement(IXMLDOMElement* element);
    IXMLDOMElementPtr createElement(const _bstr_t& tagName);
    IXMLDOMTextPtr createTextNode(const _bstr_t& data);
    IXMLDOMCommentPtr createComment(const _bstr_t& data);
    IXMLDOMAttributePtr createAttribute(const _bstr_t& name);
    IXMLDOMNodePtr createNode(const _variant_t& type, const _bstr_t& name, const _bstr_t& namespaceURI);
    IXMLDOMParseErrorPtr GetparseError();
    VARIANT_BOOL Getasync();
    void Putasync(VARIANT_BOOL isAsync);
    VARIANT_BOOL GetvalidateOnParse();
    void PutvalidateOnParse(VARIANT_BOOL isValidating);
    VARIANT_BOOL GetresolveExternals();
    void PutresolveExternals(VARIANT_BOOL isResolving);
    VARIANT_BOOL load(const _variant_t& xmlSource);
    VARIANT_BOOL loadXML(const _bstr_t& bstrXML);

protected:
    ~IXMLDOMDocument() = default;
};
KR70_INTERFACE_ID(IXMLDOMDocument, "2933BF81-7B36-11D2-B20E-00C04F983E60")

struct IXMLDOMDocument2 : IXMLDOMDocument
{
    // The namespace URIs used by the document's elements and attributes, in
    // document order (URIs only).
    virtual HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaceCollection) = 0;
    virtual HRESULT get_schemas(VARIANT* otherCollection) = 0;   // VT_DISPATCH, or VT_NULL when none
    virtual HRESULT putref_schemas(VARIANT otherCollection) = 0; // a schema collection; VT_EMPTY/VT_NULL detaches
    // Validates the current tree against the schemas: S_OK when valid, else
    // S_FALSE; the error object describes the first failure (errorCode 0 when valid).
    virtual HRESULT raw_validate(IXMLDOMParseError** errorObj) = 0;
    // "SelectionNamespaces" (declarations "xmlns:p='uri' ...") and
    // "SelectionLanguage" (only "XSLPattern"); other names: E_INVALIDARG.
    virtual HRESULT raw_setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT raw_getProperty(BSTR name, VARIANT* value) = 0;

    IXMLDOMSchemaCollectionPtr Getnamespaces();
    _variant_t Getschemas();
    void PutRefschemas(const _variant_t& otherCollection);
    IXMLDOMParseErrorPtr validate();
    void setProperty(const _bstr_t& name, const _variant_t& value);
    _variant_t getProperty(const _bstr_t& name);

protected:
    ~IXMLDOMDocument2() = default;
};
KR70_INTERFACE_ID(IXMLDOMDocument2, "2933BF95-7B36-11D2-B20E-00C04F983E60")

// ---- Element, attribute, character data ------------------------------------------------------------
struct IXMLDOMElement : IXMLDOMNode
{
    virtual HRESULT get_tagName(BSTR* tagName) = 0;
    // By qualified name; VT_NULL (S_FALSE) when the attribute is missing.
    virtual HRESULT raw_getAttribute(BSTR name, VARIANT* value) = 0;
    // Changes an existing attribute in place (its position is kept) or appends a
    // new one. A prefixed name is bound to the namespace in scope.
    virtual HRESULT raw_setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT raw_removeAttribute(BSTR name) = 0; // S_OK also when there was none
    virtual HRESULT raw_getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode) = 0;
    // Replaces an attribute of the same name (returned), or appends.
    virtual HRESULT raw_setAttributeNode(IXMLDOMAttribute* domAttribute, IXMLDOMAttribute** attributeNode) = 0;

    _bstr_t GettagName();
    _variant_t getAttribute(const _bstr_t& name);
    void setAttribute(const _bstr_t& name, const _variant_t& value);
    void removeAttribute(const _bstr_t& name);
    IXMLDOMAttributePtr getAttributeNode(const _bstr_t& name);
    IXMLDOMAttributePtr setAttributeNode(IXMLDOMAttribute* domAttribute);

protected:
    ~IXMLDOMElement() = default;
};
KR70_INTERFACE_ID(IXMLDOMElement, "2933BF86-7B36-11D2-B20E-00C04F983E60")

struct IXMLDOMAttribute : IXMLDOMNode
{
    virtual HRESULT get_name(BSTR* attributeName) = 0;
    virtual HRESULT get_value(VARIANT* attributeValue) = 0;
    virtual HRESULT put_value(VARIANT attributeValue) = 0;

    _bstr_t Getname();
    _variant_t Getvalue();
    void Putvalue(const _variant_t& attributeValue);

protected:
    ~IXMLDOMAttribute() = default;
};
KR70_INTERFACE_ID(IXMLDOMAttribute, "2933BF85-7B36-11D2-B20E-00C04F983E60")

struct IXMLDOMCharacterData : IXMLDOMNode
{
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;
    virtual HRESULT get_length(LONG* dataLength) = 0; // UTF-16 units

    _bstr_t Getdata();
    void Putdata(const _bstr_t& data);
    LONG Getlength();

protected:
    ~IXMLDOMCharacterData() = default;
};
KR70_INTERFACE_ID(IXMLDOMCharacterData, "2933BF84-7B36-11D2-B20E-00C04F983E60")
_COM_SMARTPTR_TYPEDEF(IXMLDOMCharacterData, uuidof<IXMLDOMCharacterData>());

struct IXMLDOMText : IXMLDOMCharacterData
{
protected:
    ~IXMLDOMText() = default;
};
KR70_INTERFACE_ID(IXMLDOMText, "2933BF87-7B36-11D2-B20E-00C04F983E60")

struct IXMLDOMComment : IXMLDOMCharacterData
{
protected:
    ~IXMLDOMComment() = default;
};
KR70_INTERFACE_ID(IXMLDOMComment, "2933BF88-7B36-11D2-B20E-00C04F983E60")

// Class objects (IClassFactory) of the two creatable classes, for the COM
// runtime's table of platform classes (Platform/Com/BuiltinClasses.cpp).
// Aggregation is not supported.
HRESULT Kr70Xml_DOMDocument30_GetClassObject(REFIID riid, void** ppv);
HRESULT Kr70Xml_XMLSchemaCache30_GetClassObject(REFIID riid, void** ppv);

// ==== Wrapper implementations ==================================================================
namespace xml_wrapper_detail
{
template <class I>
inline void Check(HRESULT hr, I* self)
{
    if (FAILED(hr))
        _com_issue_errorex(hr, self, uuidof<I>());
}
} // namespace xml_wrapper_detail

#define KR70_XML_GET_TEXT(Iface, Name)                                                                              \
    inline _bstr_t Iface::Get##Name()                                                                                  \
    {                                                                                                                  \
        BSTR out = nullptr;                                                                                            \
        xml_wrapper_detail::Check(get_##Name(&out), this);                                                                   \
        return _bstr_t(out, false);                                                                                    \
    }
#define KR70_XML_GET_PTR(Iface, Name, PtrType, RawType)                                                             \
    inline PtrType Iface::Get##Name()                                                                                  \
    {                                                                                                                  \
        RawType* out = nullptr;                                                                                        \
        xml_wrapper_detail::Check(get_##Name(&out), this);                                                                   \
        return PtrType(out, false);                                                                                    \
    }
#define KR70_XML_GET_VALUE(Iface, Name, Type)                                                                       \
    inline Type Iface::Get##Name()                                                                                     \
    {                                                                                                                  \
        Type out{};                                                                                                    \
        xml_wrapper_detail::Check(get_##Name(&out), this);                                                                   \
        return out;                                                                                                    \
    }
#define KR70_XML_GET_VARIANT(Iface, Name)                                                                           \
    inline _variant_t Iface::Get##Name()                                                                               \
    {                                                                                                                  \
        VARIANT out;                                                                                                   \
        VariantInit(&out);                                                                                             \
        xml_wrapper_detail::Check(get_##Name(&out), this);                                                                   \
        return _variant_t(out, false);                                                                                 \
    }

// IXMLDOMNode
KR70_XML_GET_TEXT(IXMLDOMNode, nodeName)
KR70_XML_GET_VARIANT(IXMLDOMNode, nodeValue)
inline void IXMLDOMNode::PutnodeValue(const _variant_t& value) { xml_wrapper_detail::Check(put_nodeValue(value), this); }
KR70_XML_GET_VALUE(IXMLDOMNode, nodeType, DOMNodeType)
KR70_XML_GET_PTR(IXMLDOMNode, parentNode, IXMLDOMNodePtr, IXMLDOMNode)
KR70_XML_GET_PTR(IXMLDOMNode, childNodes, IXMLDOMNodeListPtr, IXMLDOMNodeList)
KR70_XML_GET_PTR(IXMLDOMNode, firstChild, IXMLDOMNodePtr, IXMLDOMNode)
KR70_XML_GET_PTR(IXMLDOMNode, lastChild, IXMLDOMNodePtr, IXMLDOMNode)
KR70_XML_GET_PTR(IXMLDOMNode, previousSibling, IXMLDOMNodePtr, IXMLDOMNode)
KR70_XML_GET_PTR(IXMLDOMNode, nextSibling, IXMLDOMNodePtr, IXMLDOMNode)
KR70_XML_GET_PTR(IXMLDOMNode, attributes, IXMLDOMNamedNodeMapPtr, IXMLDOMNamedNodeMap)
inline IXMLDOMNodePtr IXMLDOMNode::insertBefore(IXMLDOMNode* newChild, const _variant_t& refChild)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_insertBefore(newChild, refChild, &out), this);
    return IXMLDOMNodePtr(out, false);
}
inline IXMLDOMNodePtr IXMLDOMNode::replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_replaceChild(newChild, oldChild, &out), this);
    return IXMLDOMNodePtr(out, false);
}
inline IXMLDOMNodePtr IXMLDOMNode::removeChild(IXMLDOMNode* childNode)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_removeChild(childNode, &out), this);
    return IXMLDOMNodePtr(out, false);
}
inline IXMLDOMNodePtr IXMLDOMNode::appendChild(IXMLDOMNode* newChild)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_appendChild(newChild, &out), this);
    return IXMLDOMNodePtr(out, false);
}
inline VARIANT_BOOL IXMLDOMNode::hasChildNodes()
{
    VARIANT_BOOL out = VARIANT_FALSE;
    xml_wrapper_detail::Check(raw_hasChildNodes(&out), this);
    return out;
}
KR70_XML_GET_PTR(IXMLDOMNode, ownerDocument, IXMLDOMDocumentPtr, IXMLDOMDocument)
inline IXMLDOMNodePtr IXMLDOMNode::cloneNode(VARIANT_BOOL deep)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_cloneNode(deep, &out), this);
    return IXMLDOMNodePtr(out, false);
}
KR70_XML_GET_TEXT(IXMLDOMNode, text)
inline void IXMLDOMNode::Puttext(const _bstr_t& text)
{
    xml_wrapper_detail::Check(put_text(static_cast<WCHAR*>(text)), this);
}
KR70_XML_GET_VARIANT(IXMLDOMNode, nodeTypedValue)
inline void IXMLDOMNode::PutnodeTypedValue(const _variant_t& typedValue)
{
    xml_wrapper_detail::Check(put_nodeTypedValue(typedValue), this);
}
KR70_XML_GET_TEXT(IXMLDOMNode, xml)
inline IXMLDOMNodeListPtr IXMLDOMNode::selectNodes(const _bstr_t& queryString)
{
    IXMLDOMNodeList* out = nullptr;
    xml_wrapper_detail::Check(raw_selectNodes(static_cast<WCHAR*>(queryString), &out), this);
    return IXMLDOMNodeListPtr(out, false);
}
inline IXMLDOMNodePtr IXMLDOMNode::selectSingleNode(const _bstr_t& queryString)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_selectSingleNode(static_cast<WCHAR*>(queryString), &out), this);
    return IXMLDOMNodePtr(out, false);
}
KR70_XML_GET_TEXT(IXMLDOMNode, namespaceURI)
KR70_XML_GET_TEXT(IXMLDOMNode, prefix)
KR70_XML_GET_TEXT(IXMLDOMNode, baseName)

// IXMLDOMNodeList
inline IXMLDOMNodePtr IXMLDOMNodeList::Getitem(LONG index)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(get_item(index, &out), this);
    return IXMLDOMNodePtr(out, false);
}
KR70_XML_GET_VALUE(IXMLDOMNodeList, length, LONG)
inline IXMLDOMNodePtr IXMLDOMNodeList::nextNode()
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_nextNode(&out), this);
    return IXMLDOMNodePtr(out, false);
}
inline void IXMLDOMNodeList::reset() { xml_wrapper_detail::Check(raw_reset(), this); }

// IXMLDOMNamedNodeMap
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::getNamedItem(const _bstr_t& name)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_getNamedItem(static_cast<WCHAR*>(name), &out), this);
    return IXMLDOMNodePtr(out, false);
}
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::setNamedItem(IXMLDOMNode* newItem)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_setNamedItem(newItem, &out), this);
    return IXMLDOMNodePtr(out, false);
}
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::removeNamedItem(const _bstr_t& name)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_removeNamedItem(static_cast<WCHAR*>(name), &out), this);
    return IXMLDOMNodePtr(out, false);
}
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::Getitem(LONG index)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(get_item(index, &out), this);
    return IXMLDOMNodePtr(out, false);
}
KR70_XML_GET_VALUE(IXMLDOMNamedNodeMap, length, LONG)
inline IXMLDOMNodePtr IXMLDOMNamedNodeMap::nextNode()
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_nextNode(&out), this);
    return IXMLDOMNodePtr(out, false);
}
inline void IXMLDOMNamedNodeMap::reset() { xml_wrapper_detail::Check(raw_reset(), this); }

// IXMLDOMParseError
KR70_XML_GET_VALUE(IXMLDOMParseError, errorCode, LONG)
KR70_XML_GET_TEXT(IXMLDOMParseError, url)
KR70_XML_GET_TEXT(IXMLDOMParseError, reason)
KR70_XML_GET_TEXT(IXMLDOMParseError, srcText)
KR70_XML_GET_VALUE(IXMLDOMParseError, line, LONG)
KR70_XML_GET_VALUE(IXMLDOMParseError, linepos, LONG)
KR70_XML_GET_VALUE(IXMLDOMParseError, filepos, LONG)

// IXMLDOMSchemaCollection
inline void IXMLDOMSchemaCollection::add(const _bstr_t& namespaceURI, const _variant_t& schema)
{
    xml_wrapper_detail::Check(raw_add(static_cast<WCHAR*>(namespaceURI), schema), this);
}
inline IXMLDOMNodePtr IXMLDOMSchemaCollection::get(const _bstr_t& namespaceURI)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_get(static_cast<WCHAR*>(namespaceURI), &out), this);
    return IXMLDOMNodePtr(out, false);
}
inline void IXMLDOMSchemaCollection::remove(const _bstr_t& namespaceURI)
{
    xml_wrapper_detail::Check(raw_remove(static_cast<WCHAR*>(namespaceURI)), this);
}
KR70_XML_GET_VALUE(IXMLDOMSchemaCollection, length, LONG)
inline _bstr_t IXMLDOMSchemaCollection::GetnamespaceURI(LONG index)
{
    BSTR out = nullptr;
    xml_wrapper_detail::Check(get_namespaceURI(index, &out), this);
    return _bstr_t(out, false);
}
inline void IXMLDOMSchemaCollection::addCollection(IXMLDOMSchemaCollection* otherCollection)
{
    xml_wrapper_detail::Check(raw_addCollection(otherCollection), this);
}

// IXMLDOMDocument
KR70_XML_GET_PTR(IXMLDOMDocument, documentElement, IXMLDOMElementPtr, IXMLDOMElement)
inline void IXMLDOMDocument::PutRefdocumentElement(IXMLDOMElement* element)
{
    xml_wrapper_detail::Check(putref_documentElement(element), this);
}
inline IXMLDOMElementPtr IXMLDOMDocument::createElement(const _bstr_t& tagName)
{
    IXMLDOMElement* out = nullptr;
    xml_wrapper_detail::Check(raw_createElement(static_cast<WCHAR*>(tagName), &out), this);
    return IXMLDOMElementPtr(out, false);
}
inline IXMLDOMTextPtr IXMLDOMDocument::createTextNode(const _bstr_t& data)
{
    IXMLDOMText* out = nullptr;
    xml_wrapper_detail::Check(raw_createTextNode(static_cast<WCHAR*>(data), &out), this);
    return IXMLDOMTextPtr(out, false);
}
inline IXMLDOMCommentPtr IXMLDOMDocument::createComment(const _bstr_t& data)
{
    IXMLDOMComment* out = nullptr;
    xml_wrapper_detail::Check(raw_createComment(static_cast<WCHAR*>(data), &out), this);
    return IXMLDOMCommentPtr(out, false);
}
inline IXMLDOMAttributePtr IXMLDOMDocument::createAttribute(const _bstr_t& name)
{
    IXMLDOMAttribute* out = nullptr;
    xml_wrapper_detail::Check(raw_createAttribute(static_cast<WCHAR*>(name), &out), this);
    return IXMLDOMAttributePtr(out, false);
}
inline IXMLDOMNodePtr IXMLDOMDocument::createNode(const _variant_t& type, const _bstr_t& name,
                                                  const _bstr_t& namespaceURI)
{
    IXMLDOMNode* out = nullptr;
    xml_wrapper_detail::Check(raw_createNode(type, static_cast<WCHAR*>(name), static_cast<WCHAR*>(namespaceURI), &out),
                        this);
    return IXMLDOMNodePtr(out, false);
}
KR70_XML_GET_PTR(IXMLDOMDocument, parseError, IXMLDOMParseErrorPtr, IXMLDOMParseError)
KR70_XML_GET_VALUE(IXMLDOMDocument, async, VARIANT_BOOL)
inline void IXMLDOMDocument::Putasync(VARIANT_BOOL isAsync) { xml_wrapper_detail::Check(put_async(isAsync), this); }
KR70_XML_GET_VALUE(IXMLDOMDocument, validateOnParse, VARIANT_BOOL)
inline void IXMLDOMDocument::PutvalidateOnParse(VARIANT_BOOL isValidating)
{
    xml_wrapper_detail::Check(put_validateOnParse(isValidating), this);
}
KR70_XML_GET_VALUE(IXMLDOMDocument, resolveExternals, VARIANT_BOOL)
inline void IXMLDOMDocument::PutresolveExternals(VARIANT_BOOL isResolving)
{
    xml_wrapper_detail::Check(put_resolveExternals(isResolving), this);
}
inline VARIANT_BOOL IXMLDOMDocument::load(const _variant_t& xmlSource)
{
    VARIANT_BOOL out = VARIANT_FALSE;
    xml_wrapper_detail::Check(raw_load(xmlSource, &out), this);
    return out;
}
inline VARIANT_BOOL IXMLDOMDocument::loadXML(const _bstr_t& bstrXML)
{
    VARIANT_BOOL out = VARIANT_FALSE;
    xml_wrapper_detail::Check(raw_loadXML(static_cast<WCHAR*>(bstrXML), &out), this);
    return out;
}

// IXMLDOMDocument2
KR70_XML_GET_PTR(IXMLDOMDocument2, namespaces, IXMLDOMSchemaCollectionPtr, IXMLDOMSchemaCollection)
KR70_XML_GET_VARIANT(IXMLDOMDocument2, schemas)
inline void IXMLDOMDocument2::PutRefschemas(const _variant_t& otherCollection)
{
    xml_wrapper_detail::Check(putref_schemas(otherCollection), this);
}
inline IXMLDOMParseErrorPtr IXMLDOMDocument2::validate()
{
    IXMLDOMParseError* out = nullptr;
    xml_wrapper_detail::Check(raw_validate(&out), this);
    return IXMLDOMParseErrorPtr(out, false);
}
inline void IXMLDOMDocument2::setProperty(const _bstr_t& name, const _variant_t& value)
{
    xml_wrapper_detail::Check(raw_setProperty(static_cast<WCHAR*>(name), value), this);
}
inline _variant_t IXMLDOMDocument2::getProperty(const _bstr_t& name)
{
    VARIANT out;
    VariantInit(&out);
    xml_wrapper_detail::Check(raw_getProperty(static_cast<WCHAR*>(name), &out), this);
    return _variant_t(out, false);
}

// IXMLDOMElement
KR70_XML_GET_TEXT(IXMLDOMElement, tagName)
inline _variant_t IXMLDOMElement::getAttribute(const _bstr_t& name)
{
    VARIANT out;
    VariantInit(&out);
    xml_wrapper_detail::Check(raw_getAttribute(static_cast<WCHAR*>(name), &out), this);
    return _variant_t(out, false);
}
inline void IXMLDOMElement::setAttribute(const _bstr_t& name, const _variant_t& value)
{
    xml_wrapper_detail::Check(raw_setAttribute(static_cast<WCHAR*>(name), value), this);
}
inline void IXMLDOMElement::removeAttribute(const _bstr_t& name)
{
    xml_wrapper_detail::Check(raw_removeAttribute(static_cast<WCHAR*>(name)), this);
}
inline IXMLDOMAttributePtr IXMLDOMElement::getAttributeNode(const _bstr_t& name)
{
    IXMLDOMAttribute* out = nullptr;
    xml_wrapper_detail::Check(raw_getAttributeNode(static_cast<WCHAR*>(name), &out), this);
    return IXMLDOMAttributePtr(out, false);
}
inline IXMLDOMAttributePtr IXMLDOMElement::setAttributeNode(IXMLDOMAttribute* domAttribute)
{
    IXMLDOMAttribute* out = nullptr;
    xml_wrapper_detail::Check(raw_setAttributeNode(domAttribute, &out), this);
    return IXMLDOMAttributePtr(out, false);
}

// IXMLDOMAttribute
KR70_XML_GET_TEXT(IXMLDOMAttribute, name)
KR70_XML_GET_VARIANT(IXMLDOMAttribute, value)
inline void IXMLDOMAttribute::Putvalue(const _variant_t& attributeValue)
{
    xml_wrapper_detail::Check(put_value(attributeValue), this);
}

// IXMLDOMCharacterData
KR70_XML_GET_TEXT(IXMLDOMCharacterData, data)
inline void IXMLDOMCharacterData::Putdata(const _bstr_t& data)
{
    xml_wrapper_detail::Check(put_data(static_cast<WCHAR*>(data)), this);
}
KR70_XML_GET_VALUE(IXMLDOMCharacterData, length, LONG)

#undef KR70_XML_GET_TEXT
#undef KR70_XML_GET_PTR
#undef KR70_XML_GET_VALUE
#undef KR70_XML_GET_VARIANT
