/*
 * Implements the DOM node interfaces with one class around a libxml2 node; Type() decides which
 * interfaces and operations a wrapper offers. A node's _private field points to its living
 * wrapper, so asking twice for a node gives the same object. A wrapper holds a reference on its
 * tree and, unless it is the document itself, on the document wrapper. Created nodes are floating
 * in the tree until InsertChild or SetAttributeNode links them. Loading prepares a new tree aside
 * and then swaps it in, while wrappers of old nodes keep the old tree.
 */
#include "Platform/Xml/DomNode.h"

#include "Platform/Xml/DomNamedNodeMap.h"
#include "Platform/Xml/DomNodeList.h"
#include "Platform/Xml/DomParseError.h"
#include "Platform/Xml/NodeOps.h"
#include "Platform/Xml/Query.h"
#include "Platform/Xml/QueryEvaluator.h"
#include "Platform/Xml/SchemaCollection.h"
#include "Platform/Xml/XdrValidator.h"
#include "Platform/Xml/XmlText.h"
#include "Platform/XmlAttributes.h"

#include <cstring>
#include <new>
#include <vector>

namespace kr70::xml
{
namespace
{
// Answered by get_namespaceURI for namespace declarations, which libxml2 stores as xmlNs records
// without a namespace of their own.
constexpr const char* kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Releases a reference taken by FromInterface when the scope ends.
struct Held
{
    // Takes over the reference without adding one; a null node is allowed.
    explicit Held(DomNode* node) noexcept : p(node) {}
    // A copy would release the same reference a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (p)
            p->Release();
    }
    // Passes the reference on to the caller: with `p` cleared, the destructor has nothing left to
    // release.
    DomNode* Take() noexcept
    {
        DomNode* out = p;
        p = nullptr;
        return out;
    }
    DomNode* p;
};

// rfind from position 0 only tests the start of the name: "xmlns:a" matches, "xmlnsa" does not.
bool IsNamespaceAttributeName(const std::string& name) { return name == "xmlns" || name.rfind("xmlns:", 0) == 0; }

// The prefix of a declaration named "xmlns" (empty) or "xmlns:p" (p).
std::string DeclaredPrefix(const std::string& name) { return name.size() > 6 ? name.substr(6) : std::string(); }

// Splits at the first colon: "a:b" gives "a", "b" and true, while "b" gives an empty prefix, "b"
// and false.
bool SplitQualified(const std::string& qname, std::string& prefix, std::string& local)
{
    const auto colon = qname.find(':');
    if (colon == std::string::npos)
    {
        prefix.clear();
        local = qname;
        return false;
    }
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
    return true;
}

// Column (1-based) of the start tag of `node` on its line, for validation reports.
LONG ColumnOfStartTag(std::string_view source, LONG line, const std::string& name)
{
    std::size_t start = 0;
    for (LONG l = 1; l < line; ++l)
    {
        const auto nl = source.find('\n', start);
        if (nl == std::string_view::npos)
            return 1;
        start = nl + 1;
    }
    const auto end = source.find('\n', start);
    const std::string_view text = source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Counts UTF-16 units, not UTF-8 bytes, before the tag: two blanks in front of it give column
    // 3. Column 1 is also the answer when the tag is not found on the line.
    const auto at = text.find("<" + name);
    return at == std::string_view::npos ? 1 : static_cast<LONG>(Utf16Length(text.substr(0, at)) + 1);
}
} // namespace

// Present in the document wrapper only, and at the same time the mark by which Type() and the
// destructor know a document. It belongs to the wrapper and not to the tree, so the flags,
// prefixes and schemas outlast a reload.
struct DomNode::DocumentState
{
    VARIANT_BOOL async = VARIANT_TRUE;
    VARIANT_BOOL validateOnParse = VARIANT_TRUE;
    VARIANT_BOOL resolveExternals = VARIANT_FALSE;
    ParseFailure lastError;
    // The declared prefixes (shared with other documents that declared the
    // same text); null before the first declaration.
    std::shared_ptr<const SelectionNamespaces> selection;
    SchemaCollection* schemas = nullptr; // held

    ~DocumentState()
    {
        if (schemas)
            schemas->Release();
    }
};

// ---- Creation and identity ---------------------------------------------------------------------

DomNode::DomNode(DomNode* document, XmlTree* tree, xmlNodePtr node, xmlNsPtr nsDecl) noexcept
    : m_document(document), m_tree(tree), m_node(node), m_nsDecl(nsDecl)
{
    // The document wrapper is made with a null document: a reference to itself would keep its
    // count from ever reaching zero.
    if (m_document)
        m_document->AddRef();
    // For a declaration, m_node is the element that carries it. That element's _private belongs to
    // the element's own wrapper, so the declaration's wrapper is noted on the xmlNs instead.
    if (m_nsDecl)
        m_nsDecl->_private = this;
    else
        m_node->_private = this;
}

// Clears the node's back pointer first, as Wrap would otherwise hand out this dying object, and
// then offers the node to the tree for collection. The m_tree member is destroyed after the body
// has run, so the tree stays valid up to the last statement. The document's reference goes last.
DomNode::~DomNode()
{
    if (m_state)
    {
        // The document node belongs to the tree as a whole and is therefore not offered for
        // collection by itself.
        auto docNode = reinterpret_cast<xmlNodePtr>(m_tree->Doc());
        if (docNode->_private == this)
            docNode->_private = nullptr;
        m_state.reset();
    }
    else if (m_nsDecl)
    {
        if (m_nsDecl->_private == this)
            m_nsDecl->_private = nullptr;
        m_tree->CollectIfUnreferenced(m_node);
    }
    else
    {
        if (m_node->_private == this)
            m_node->_private = nullptr;
        m_tree->CollectIfUnreferenced(m_node);
    }
    if (m_document)
        m_document->Release();
}

DomNode* DomNode::CreateDocument()
{
    XmlTree* tree = XmlTree::CreateEmpty();
    if (!tree)
        return nullptr;
    return CreateDocument(tree);
}

// Uses up the caller's reference on the tree, whether it succeeds or not.
DomNode* DomNode::CreateDocument(XmlTree* tree)
{
    auto* document = new (std::nothrow) DomNode(nullptr, tree, reinterpret_cast<xmlNodePtr>(tree->Doc()), nullptr);
    tree->Release(); // the wrapper holds its own reference now
    if (!document)
        return nullptr;
    document->m_state.reset(new (std::nothrow) DocumentState());
    if (!document->m_state)
    {
        // Without m_state the wrapper is no usable document, so it is unhooked from the tree and
        // given up. Reading `tree` is still valid here, because the wrapper keeps its reference
        // until the Release below.
        auto docNode = reinterpret_cast<xmlNodePtr>(tree->Doc());
        docNode->_private = nullptr;
        document->Release();
        return nullptr;
    }
    return document;
}

// Gives a living wrapper another reference, or makes a new one that starts with a single
// reference. This upholds COM identity: one node, one object. Null comes back for a null node, for
// a document node without its wrapper and for a failed allocation; callers that report null as
// E_OUTOFMEMORY have to sort out the first two cases beforehand.
DomNode* DomNode::Wrap(DomNode* document, XmlTree* tree, xmlNodePtr node)
{
    if (!node)
        return nullptr;
    if (node->_private)
    {
        auto* existing = static_cast<DomNode*>(node->_private);
        existing->AddRef();
        return existing;
    }
    if (node->type == XML_DOCUMENT_NODE)
        return nullptr; // a document node is only reachable through its document object
    return new (std::nothrow) DomNode(document, tree, node, nullptr);
}

// The counterpart of Wrap for a declaration on this element, with the identity kept in the xmlNs
// record. The new wrapper has the element as its m_node, so code that reads m_node must check
// m_nsDecl first.
DomNode* DomNode::WrapNamespaceDeclaration(xmlNsPtr ns)
{
    if (ns->_private)
    {
        auto* existing = static_cast<DomNode*>(ns->_private);
        existing->AddRef();
        return existing;
    }
    return new (std::nothrow) DomNode(Document(), m_tree.get(), m_node, ns);
}

// Asks for a private interface id that this class answers with a plain DomNode pointer, which is
// why an object of another implementation ends in null. The cast has to name exactly the type
// stored there, as the interface bases lie at different offsets. The result carries a reference
// that the caller must release, for example through Held.
DomNode* DomNode::FromInterface(IUnknown* unknown)
{
    if (!unknown)
        return nullptr;
    void* p = nullptr;
    if (FAILED(unknown->QueryInterface(IID_Kr70DomNodeImpl, &p)))
        return nullptr;
    return static_cast<DomNode*>(p);
}

// Brings the wrappers inside a moved subtree over to its new tree and document, including those of
// attributes and namespace declarations. Left alone, they would go on holding the old tree while
// their nodes live in the new one.
void DomNode::RetargetWrappers(xmlNodePtr root, XmlTree* tree, DomNode* document) noexcept
{
    auto retarget = [&](void* priv) {
        if (!priv)
            return;
        auto* w = static_cast<DomNode*>(priv);
        // A wrapper that already matches is left as it is, so meeting the same one twice does no
        // harm.
        if (w->m_tree.get() != tree)
            w->m_tree = TreeRef(tree);
        if (w->m_document && w->m_document != document)
        {
            // The new document is referenced first and the old one released last: that Release may
            // delete the old document, and by then the wrapper must no longer point to it.
            document->AddRef();
            DomNode* old = w->m_document;
            w->m_document = document;
            old->Release();
        }
    };
    retarget(root->_private);
    if (root->type != XML_ELEMENT_NODE)
        return;
    WalkSubtree(root, [&](xmlNodePtr cur) {
        retarget(cur->_private);
        if (cur->type == XML_ELEMENT_NODE)
        {
            for (xmlAttrPtr a = cur->properties; a; a = a->next)
                retarget(a->_private);
            for (xmlNsPtr d = cur->nsDef; d; d = d->next)
                retarget(d->_private);
        }
        return true;
    });
}

HRESULT DomNode::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const DOMNodeType type = Type();
    // IUnknown, IDispatch and IXMLDOMNode share one pointer from AsNode(), because the class
    // inherits several DOM interfaces and COM identity demands the same IUnknown each time. The
    // other interfaces are granted by node type, so a text node refuses IXMLDOMElement. Character
    // data is reached by way of IXMLDOMText, since the text and the comment interface each bring
    // their own copy of that base.
    if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IXMLDOMNode>())
        *ppv = AsNode();
    else if ((riid == uuidof<IXMLDOMDocument>() || riid == uuidof<IXMLDOMDocument2>()) && IsDocument())
        *ppv = static_cast<IXMLDOMDocument2*>(this);
    else if (riid == uuidof<IXMLDOMElement>() && type == NODE_ELEMENT)
        *ppv = static_cast<IXMLDOMElement*>(this);
    else if (riid == uuidof<IXMLDOMAttribute>() && type == NODE_ATTRIBUTE)
        *ppv = static_cast<IXMLDOMAttribute*>(this);
    else if (riid == uuidof<IXMLDOMCharacterData>() &&
             (type == NODE_TEXT || type == NODE_CDATA_SECTION || type == NODE_COMMENT))
        *ppv = static_cast<IXMLDOMCharacterData*>(static_cast<IXMLDOMText*>(this));
    else if (riid == uuidof<IXMLDOMText>() && (type == NODE_TEXT || type == NODE_CDATA_SECTION))
        *ppv = static_cast<IXMLDOMText*>(this);
    else if (riid == uuidof<IXMLDOMComment>() && type == NODE_COMMENT)
        *ppv = static_cast<IXMLDOMComment*>(this);
    else if (riid == uuidof<ISupportErrorInfo>())
        *ppv = static_cast<ISupportErrorInfo*>(this);
    else if (riid == IID_Kr70DomNodeImpl)
        *ppv = this;
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG DomNode::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG DomNode::Release()
{
    // fetch_sub returns the count before the subtraction, hence the - 1. The acquire-release order
    // makes what other threads wrote before their Release visible to the thread that deletes.
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DomNode::InterfaceSupportsErrorInfo(REFIID) { return S_OK; }

HRESULT DomNode::Error(HRESULT hr, const std::string& description) const noexcept
{
    return ReportError(hr, description, uuidof<IXMLDOMNode>());
}

DOMNodeType DomNode::Type() const noexcept
{
    // The two special kinds are tested before the libxml2 type: a declaration's m_node is its
    // element, and the switch would report NODE_ELEMENT for it.
    if (m_state)
        return NODE_DOCUMENT;
    if (m_nsDecl)
        return NODE_ATTRIBUTE;
    switch (m_node->type)
    {
    case XML_ELEMENT_NODE:
        return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
        return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
        return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
        return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
        return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE:
        return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
        return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
        return NODE_DOCUMENT;
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE:
        return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE:
        return NODE_DOCUMENT_FRAGMENT;
    default:
        return NODE_INVALID;
    }
}

// Common end of the create methods, which run on the document wrapper; hence `this` is passed as
// the document. The node is registered as floating before it is wrapped, so the tree knows of it
// even when the wrapper cannot be allocated.
template <class I> HRESULT DomNode::ReturnCreated(xmlNodePtr node, I** out)
{
    if (!node)
        return E_OUTOFMEMORY;
    m_tree->AddFloating(node);
    DomNode* wrapper = Wrap(this, m_tree.get(), node);
    if (!wrapper)
        return E_OUTOFMEMORY;
    *out = static_cast<I*>(wrapper);
    return S_OK;
}

// Turns a node or its absence into a COM answer: no node is a normal result, S_FALSE with a null
// out pointer, and only a failed wrapper is an error. Navigation and single-node queries can
// therefore pass on whatever pointer they found.
HRESULT DomNode::ReturnNode(xmlNodePtr node, IXMLDOMNode** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!node)
        return S_FALSE;
    if (node->type == XML_DOCUMENT_NODE && !node->_private)
        return S_FALSE; // the node of a document that was reloaded meanwhile
    DomNode* wrapper = Wrap(Document(), m_tree.get(), node);
    if (!wrapper)
        return E_OUTOFMEMORY;
    *out = wrapper->AsNode();
    return S_OK;
}

// Null means that no prefixes are declared, be it that none were set or that the list is empty.
// The pointer is borrowed from the document's state and must not be kept beyond a change of
// SelectionNamespaces.
const SelectionNamespaces* DomNode::Selection() noexcept
{
    DocumentState& state = State();
    return state.selection && !state.selection->Empty() ? state.selection.get() : nullptr;
}

// ---- Texts ---------------------------------------------------------------------------------------

std::string DomNode::OwnText() const
{
    // A declaration's text is its URI; m_node would yield the text of the element around it.
    if (m_nsDecl)
        return std::string(View(m_nsDecl->href));
    return StringValue(m_node);
}

// Common end of the text and value setters. Namespace declarations are refused because libxml2
// nodes refer to an xmlNs by address: a new URI would silently move the elements and attributes
// bound to it into another namespace.
HRESULT DomNode::SetOwnText(const std::string& text)
{
    if (m_nsDecl)
        return Error(E_FAIL, "A namespace declaration cannot be changed.");
    if (m_state)
        return Error(E_FAIL, "The text of a document cannot be set.");
    switch (m_node->type)
    {
    case XML_ELEMENT_NODE:
        ReplaceChildrenByText(*m_tree, m_node, text);
        return S_OK;
    case XML_ATTRIBUTE_NODE:
        SetAttributeValue(reinterpret_cast<xmlAttrPtr>(m_node), text);
        return S_OK;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        // For these types libxml2 copies the characters as they stand, so "a & b" needs no
        // escaping. For an element the same call would parse entity references, which is one
        // reason why elements take their own branch above.
        xmlNodeSetContentLen(m_node, XmlChars(text.c_str()), static_cast<int>(text.size()));
        return S_OK;
    default:
        return Error(E_FAIL, "The value of this node cannot be set.");
    }
}

HRESULT DomNode::get_nodeName(BSTR* name)
{
    return Guarded([&] {
        if (m_state)
            return ReturnText(std::string_view("#document"), name);
        // A declaration's name is put together from its prefix: prefix "a" gives "xmlns:a", and a
        // null prefix, the default namespace, gives "xmlns".
        if (m_nsDecl)
            return ReturnText(m_nsDecl->prefix ? "xmlns:" + std::string(View(m_nsDecl->prefix)) : std::string("xmlns"), name);
        return ReturnText(NodeName(m_node), name);
    });
}

HRESULT DomNode::get_nodeValue(VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    switch (Type())
    {
    case NODE_ATTRIBUTE:
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION:
        return Guarded([&] { return ReturnTextVariant(OwnText(), value); });
    // Elements and documents land here: they have no value in the DOM sense, though get_text
    // answers for them.
    default:
        value->vt = VT_NULL;
        return S_FALSE;
    }
}

HRESULT DomNode::put_nodeValue(VARIANT value)
{
    return Guarded([&] {
        // SetOwnText would accept an element and replace its children, so elements are turned away
        // here. put_text and put_nodeTypedValue have no such check and do replace them.
        const DOMNodeType type = Type();
        if (type == NODE_ELEMENT || type == NODE_DOCUMENT || type == NODE_DOCUMENT_TYPE || type == NODE_ENTITY_REFERENCE)
            return Error(E_FAIL, "This operation can not be performed with a node of this type.");
        std::string text;
        const HRESULT hr = VariantToUtf8(value, text);
        if (FAILED(hr))
            return Error(hr, "The value cannot be converted to text.");
        return SetOwnText(text);
    });
}

HRESULT DomNode::get_nodeType(DOMNodeType* type)
{
    if (!type)
        return E_POINTER;
    *type = Type();
    return S_OK;
}

HRESULT DomNode::get_text(BSTR* text)
{
    return Guarded([&] { return ReturnText(OwnText(), text); });
}

HRESULT DomNode::put_text(BSTR text)
{
    return Guarded([&] { return SetOwnText(ArgText(text)); });
}

HRESULT DomNode::get_nodeTypedValue(VARIANT* typedValue)
{
    if (!typedValue)
        return E_POINTER;
    VariantInit(typedValue);
    const DOMNodeType type = Type();
    // Elements pass this test, unlike in get_nodeValue, and answer with their text. The value
    // comes as VT_BSTR; no schema type is applied to it.
    if (type == NODE_DOCUMENT || type == NODE_DOCUMENT_TYPE)
    {
        typedValue->vt = VT_NULL;
        return S_FALSE;
    }
    return Guarded([&] { return ReturnTextVariant(OwnText(), typedValue); });
}

HRESULT DomNode::put_nodeTypedValue(VARIANT typedValue)
{
    return Guarded([&] {
        std::string text;
        const HRESULT hr = VariantToUtf8(typedValue, text);
        if (FAILED(hr))
            return Error(hr, "The value cannot be converted to text.");
        return SetOwnText(text);
    });
}

HRESULT DomNode::get_xml(BSTR* xmlString)
{
    return Guarded([&] {
        // Only the document passes on whether its source began with an XML declaration; single
        // nodes are serialized without one.
        if (m_state)
            return ReturnText(Serialize(m_node, m_tree->HadDeclaration()), xmlString);
        if (m_nsDecl)
        {
            // An xmlNs is no node that could be serialized, so its attribute form is composed
            // here: prefix "p" with the URI "urn:x" gives xmlns:p="urn:x".
            std::string text = m_nsDecl->prefix ? "xmlns:" + std::string(View(m_nsDecl->prefix)) : std::string("xmlns");
            text += "=\"" + std::string(View(m_nsDecl->href)) + "\"";
            return ReturnText(text, xmlString);
        }
        return ReturnText(Serialize(m_node, false), xmlString);
    });
}

HRESULT DomNode::get_namespaceURI(BSTR* namespaceURI)
{
    return Guarded([&] {
        if (m_nsDecl)
            return ReturnText(std::string_view(kXmlnsNamespace), namespaceURI);
        if (m_state)
            return ReturnText(std::string_view(), namespaceURI);
        return ReturnText(NamespaceUri(m_node), namespaceURI);
    });
}

HRESULT DomNode::get_prefix(BSTR* prefixString)
{
    return Guarded([&] {
        // Matches get_baseName: "xmlns:p" splits into prefix "xmlns" and base name "p", while a
        // plain "xmlns" has an empty prefix and the base name "xmlns".
        if (m_nsDecl)
            return ReturnText(std::string_view(m_nsDecl->prefix ? "xmlns" : ""), prefixString);
        const DOMNodeType type = Type();
        if (type != NODE_ELEMENT && type != NODE_ATTRIBUTE)
            return ReturnText(std::string_view(), prefixString);
        return ReturnText(SplitName(m_node).prefix, prefixString);
    });
}

HRESULT DomNode::get_baseName(BSTR* nameString)
{
    return Guarded([&] {
        if (m_nsDecl)
            return ReturnText(m_nsDecl->prefix ? View(m_nsDecl->prefix) : std::string_view("xmlns"), nameString);
        const DOMNodeType type = Type();
        // Other kinds than elements, attributes, declarations and processing instructions answer
        // an empty text with success, not an error.
        if (type == NODE_ELEMENT || type == NODE_ATTRIBUTE)
            return ReturnText(SplitName(m_node).local, nameString);
        if (type == NODE_PROCESSING_INSTRUCTION)
            return ReturnText(View(m_node->name), nameString);
        return ReturnText(std::string_view(), nameString);
    });
}

// ---- Navigation ----------------------------------------------------------------------------------

HRESULT DomNode::get_parentNode(IXMLDOMNode** parent)
{
    if (!parent)
        return E_POINTER;
    *parent = nullptr;
    const DOMNodeType type = Type();
    // libxml2 links an attribute to its element through `parent`, but in the DOM an attribute has
    // no parent. The test covers declarations too, whose type is also NODE_ATTRIBUTE.
    if (type == NODE_ATTRIBUTE || type == NODE_DOCUMENT)
        return S_FALSE;
    return ReturnNode(m_node->parent, parent);
}

HRESULT DomNode::get_childNodes(IXMLDOMNodeList** childList)
{
    if (!childList)
        return E_POINTER;
    *childList = DomNodeList::CreateChildren(this);
    return *childList ? S_OK : E_OUTOFMEMORY;
}

HRESULT DomNode::get_firstChild(IXMLDOMNode** firstChild)
{
    const DOMNodeType type = Type();
    // The restriction matters for attributes: libxml2 keeps an attribute's value as child nodes,
    // and for a declaration m_node->children would be the children of its element. get_lastChild
    // and raw_hasChildNodes apply the same rule.
    const bool container = type == NODE_ELEMENT || type == NODE_DOCUMENT;
    return ReturnNode(container ? m_node->children : nullptr, firstChild);
}

HRESULT DomNode::get_lastChild(IXMLDOMNode** lastChild)
{
    const DOMNodeType type = Type();
    const bool container = type == NODE_ELEMENT || type == NODE_DOCUMENT;
    return ReturnNode(container ? m_node->last : nullptr, lastChild);
}

HRESULT DomNode::get_previousSibling(IXMLDOMNode** previousSibling)
{
    const DOMNodeType type = Type();
    // An attribute's prev and next lead to its neighbouring attributes, which the DOM does not
    // count as siblings. For a declaration they would be the siblings of its element.
    const bool child = type != NODE_ATTRIBUTE && type != NODE_DOCUMENT;
    return ReturnNode(child ? m_node->prev : nullptr, previousSibling);
}

HRESULT DomNode::get_nextSibling(IXMLDOMNode** nextSibling)
{
    const DOMNodeType type = Type();
    const bool child = type != NODE_ATTRIBUTE && type != NODE_DOCUMENT;
    return ReturnNode(child ? m_node->next : nullptr, nextSibling);
}

HRESULT DomNode::get_attributes(IXMLDOMNamedNodeMap** attributeMap)
{
    if (!attributeMap)
        return E_POINTER;
    *attributeMap = nullptr;
    if (Type() != NODE_ELEMENT)
        return S_FALSE;
    *attributeMap = DomNamedNodeMap::Create(this);
    return *attributeMap ? S_OK : E_OUTOFMEMORY;
}

HRESULT DomNode::raw_hasChildNodes(VARIANT_BOOL* hasChild)
{
    if (!hasChild)
        return E_POINTER;
    const DOMNodeType type = Type();
    const bool container = type == NODE_ELEMENT || type == NODE_DOCUMENT;
    *hasChild = container && m_node->children ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DomNode::get_ownerDocument(IXMLDOMDocument** document)
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    if (m_state)
        return S_FALSE;
    // Set in every wrapper but the document's own, which has answered above. The caller receives
    // its own reference.
    m_document->AddRef();
    *document = static_cast<IXMLDOMDocument2*>(m_document);
    return S_OK;
}

// ---- Changing the tree -----------------------------------------------------------------------------

HRESULT DomNode::InsertChild(DomNode* child, DomNode* before, xmlNodePtr replacing)
{
    // Moves `child` under this node, in front of `before` or to the end when that is null.
    // `replacing` names a root element the caller will detach right afterwards, so that a document
    // may hold two top-level elements for that moment. The checks precede the first change, so a
    // refused call leaves both trees as they were. `child` may come from another document.
    const DOMNodeType type = Type();
    if (type != NODE_ELEMENT && type != NODE_DOCUMENT)
        return Error(E_FAIL, "This node cannot have children.");
    if (child->IsDocument() || child->m_nsDecl || child->m_node->type == XML_ATTRIBUTE_NODE ||
        child->m_node->type == XML_DTD_NODE)
        return Error(E_INVALIDARG, "This node cannot be inserted as a child.");
    xmlNodePtr parent = m_node;
    xmlNodePtr node = child->m_node;
    if (before && (before->m_nsDecl || before->m_state || before->m_node->parent != parent))
        return Error(E_INVALIDARG, "The reference node is not a child of this node.");
    if (type == NODE_DOCUMENT)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_ENTITY_REF_NODE)
            return Error(E_FAIL, "Text cannot be inserted at the top level of a document.");
        if (node->type == XML_ELEMENT_NODE)
        {
            xmlNodePtr root = xmlDocGetRootElement(m_tree->Doc());
            // Moving the present root among its top-level neighbours is allowed, and so is
            // inserting next to the root about to be replaced.
            if (root && root != node && root != replacing)
                return Error(E_FAIL, "Only one top level element is allowed in an XML document.");
        }
    }
    // Climbs from the new parent to the top. Meeting the node on the way, or as the parent itself,
    // means that linking it would close a cycle, and walks up or down the tree would not end.
    for (xmlNodePtr p = parent; p; p = p->parent)
        if (p == node)
            return Error(E_INVALIDARG, "A node cannot be inserted below itself.");
    // The node already stands where it is wanted. Unlinking it would take away the very place it
    // is to be put in front of.
    if (before && before->m_node == node)
        return S_OK;

    XmlTree* target = m_tree.get();
    const TreeRef source = child->m_tree; // keeps the old tree alive while the node moves
    // A node is either linked below a parent or floating in its tree, and it has to leave that
    // state before it is linked anew. Otherwise the old tree would still count a linked node among
    // its floating ones.
    if (node->parent)
    {
        xmlUnlinkNode(node);
        MakeSelfContained(node);
        ClearOrderNumbers(node);
        source->NoteMutation();
    }
    else
        source->RemoveFloating(node);
    if (source.get() != target)
    {
        // Adoption rewrites the subtree's ties to its old xmlDoc, such as the doc pointers. When
        // it fails, the node has already left its former place, so it is handed back to the source
        // tree as floating and keeps an owner.
        if (xmlDOMWrapAdoptNode(nullptr, source->Doc(), node, target->Doc(), nullptr, 0) != 0)
        {
            source->AddFloating(node);
            return Error(E_FAIL, "The node could not be moved into this document.");
        }
        // Comes after the adoption, when the nodes belong to the target. The wrappers now let go
        // of the old tree, which `source` holds until this method returns.
        RetargetWrappers(node, target, Document());
    }
    // The node is linked before BindAfterInsert runs, which therefore finds it below its new
    // parent.
    LinkChild(parent, node, before ? before->m_node : nullptr);
    BindAfterInsert(node);
    target->NoteMutation();
    return S_OK;
}

HRESULT DomNode::raw_insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild)
{
    if (outNewChild)
        *outNewChild = nullptr;
    return Guarded([&] {
        Held child(FromInterface(newChild));
        if (!child.p)
            return Error(E_INVALIDARG, "The node to insert is missing or not a node of this parser.");
        Held before(nullptr);
        // Both object types can be read through punkVal, as IDispatch derives from IUnknown and
        // shares its place in the union. A null object counts as no reference node, and so do
        // VT_EMPTY, VT_NULL and VT_ERROR, the form in which an omitted optional argument arrives;
        // the node is then appended.
        if (refChild.vt == VT_UNKNOWN || refChild.vt == VT_DISPATCH)
        {
            if (refChild.punkVal)
            {
                before.p = FromInterface(refChild.punkVal);
                if (!before.p)
                    return Error(E_INVALIDARG, "The reference node is not a node of this parser.");
            }
        }
        else if (refChild.vt != VT_EMPTY && refChild.vt != VT_NULL && refChild.vt != VT_ERROR)
            return Error(E_INVALIDARG, "The reference node must be a node or empty.");
        const HRESULT hr = InsertChild(child.p, before.p);
        // The reference from FromInterface goes to the caller as the out value, without another
        // AddRef. On failure, or without an out pointer, Held releases it.
        if (SUCCEEDED(hr) && outNewChild)
            *outNewChild = child.Take()->AsNode();
        return hr;
    });
}

HRESULT DomNode::raw_appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild)
{
    if (outNewChild)
        *outNewChild = nullptr;
    return Guarded([&] {
        Held child(FromInterface(newChild));
        if (!child.p)
            return Error(E_INVALIDARG, "The node to append is missing or not a node of this parser.");
        const HRESULT hr = InsertChild(child.p, nullptr);
        if (SUCCEEDED(hr) && outNewChild)
            *outNewChild = child.Take()->AsNode();
        return hr;
    });
}

HRESULT DomNode::raw_removeChild(IXMLDOMNode* childNode, IXMLDOMNode** oldChild)
{
    if (oldChild)
        *oldChild = nullptr;
    return Guarded([&] {
        Held child(FromInterface(childNode));
        // Comparing the parents is not enough: an attribute also has this element as its libxml2
        // parent, and a declaration's m_node is not the declaration but its element.
        if (!child.p || child.p->m_nsDecl || child.p->m_state || child.p->m_node->type == XML_ATTRIBUTE_NODE ||
            child.p->m_node->parent != m_node)
            return Error(E_INVALIDARG, "The node is not a child of this node.");
        DetachNode(*m_tree, child.p->m_node, true);
        if (oldChild)
            *oldChild = child.Take()->AsNode();
        return S_OK;
    });
}

HRESULT DomNode::raw_replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild)
{
    if (outOldChild)
        *outOldChild = nullptr;
    return Guarded([&] {
        Held replacement(FromInterface(newChild));
        Held old(FromInterface(oldChild));
        if (!replacement.p || !old.p)
            return Error(E_INVALIDARG, "Both nodes must be nodes of this parser.");
        if (old.p->m_nsDecl || old.p->m_state || old.p->m_node->type == XML_ATTRIBUTE_NODE || old.p->m_node->parent != m_node)
            return Error(E_INVALIDARG, "The node to replace is not a child of this node.");
        // The old node marks the place: the new one goes in front of it and only then is the old
        // one detached, so a failed insertion leaves the old child where it was. Passing it as
        // `replacing` lets a document swap its root. Replacing a node by itself changes nothing
        // but still returns it.
        if (replacement.p != old.p)
        {
            const HRESULT hr = InsertChild(replacement.p, old.p, old.p->m_node);
            if (FAILED(hr))
                return hr;
            DetachNode(*m_tree, old.p->m_node, true);
        }
        if (outOldChild)
            *outOldChild = old.Take()->AsNode();
        return S_OK;
    });
}

HRESULT DomNode::raw_cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot)
{
    if (!cloneRoot)
        return E_POINTER;
    *cloneRoot = nullptr;
    return Guarded([&] {
        if (m_state || m_nsDecl)
            return Error(E_FAIL, "This node cannot be cloned.");
        xmlNodePtr copy = nullptr;
        // Attributes have a copying routine of their own. For other nodes the last argument of
        // xmlDocCopyNode selects the depth: 1 copies the whole subtree, 2 copies an element with
        // its attributes and namespaces but without its children, which is what a shallow clone
        // means in the DOM.
        if (m_node->type == XML_ATTRIBUTE_NODE)
            copy = reinterpret_cast<xmlNodePtr>(CloneAttribute(reinterpret_cast<xmlAttrPtr>(m_node), m_tree->Doc()));
        else
            copy = xmlDocCopyNode(m_node, m_tree->Doc(), deep ? 1 : 2);
        if (!copy)
            return E_OUTOFMEMORY;
        // Wrap takes a _private value for a living wrapper, so none may remain in the copy. The
        // copy has no parent yet and is registered as floating before ReturnNode wraps it.
        ClearWrapperPointers(copy);
        ClearOrderNumbers(copy);
        m_tree->AddFloating(copy);
        return ReturnNode(copy, cloneRoot);
    });
}

// ---- Queries -----------------------------------------------------------------------------------

HRESULT DomNode::Select(BSTR queryString, bool first, std::vector<xmlNodePtr>& result)
{
    std::string error;
    // The query is compiled before the node is looked at, so a malformed one is an error even on a
    // declaration. A null text is compiled as an empty query.
    const auto query = Query::CompileShared(queryString != nullptr ? std::u16string_view(queryString) : std::u16string_view(), error);
    if (!query)
        return Error(E_FAIL, error);
    // A declaration has no tree node of its own to start from, as m_node is its element; it
    // selects nothing, and successfully so.
    if (m_nsDecl)
        return S_OK;
    QueryEvaluator evaluator(Selection(), *m_tree);
    // With `first` set, the result holds at most one node.
    if (first)
    {
        if (xmlNodePtr node = evaluator.SelectFirst(*query, m_node))
            result.push_back(node);
    }
    else
        result = evaluator.Select(*query, m_node);
    return S_OK;
}

HRESULT DomNode::raw_selectNodes(BSTR queryString, IXMLDOMNodeList** resultList)
{
    if (!resultList)
        return E_POINTER;
    *resultList = nullptr;
    return Guarded([&] {
        std::vector<xmlNodePtr> nodes;
        HRESULT hr = Select(queryString, false, nodes);
        if (FAILED(hr))
            return hr;
        std::vector<DomNode*> wrappers;
        // With the room reserved, push_back cannot throw, so a new wrapper's reference is not lost
        // between Wrap and the list.
        wrappers.reserve(nodes.size());
        for (xmlNodePtr node : nodes)
        {
            // After a reload the old tree's document node has lost its wrapper. Wrap would return
            // null for it, which would be mistaken for a lack of memory.
            if (node->type == XML_DOCUMENT_NODE && !node->_private)
                continue;
            DomNode* w = Wrap(Document(), m_tree.get(), node);
            if (!w)
            {
                // The references gathered so far belong to this method until the snapshot takes
                // over the list.
                for (DomNode* done : wrappers)
                    done->Release();
                return E_OUTOFMEMORY;
            }
            wrappers.push_back(w);
        }
        *resultList = DomNodeList::CreateSnapshot(std::move(wrappers));
        return *resultList ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT DomNode::raw_selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode)
{
    if (!resultNode)
        return E_POINTER;
    *resultNode = nullptr;
    return Guarded([&] {
        std::vector<xmlNodePtr> nodes;
        const HRESULT hr = Select(queryString, true, nodes);
        if (FAILED(hr))
            return hr;
        return ReturnNode(nodes.empty() ? nullptr : nodes.front(), resultNode);
    });
}
} // namespace kr70::xml

namespace kr70::xml
{
// ---- Document ----------------------------------------------------------------------------------

HRESULT DomNode::get_documentElement(IXMLDOMElement** element)
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    if (!m_state)
        return Error(E_FAIL, "Not a document.");
    xmlNodePtr root = xmlDocGetRootElement(m_tree->Doc());
    if (!root)
        return S_FALSE;
    DomNode* w = Wrap(this, m_tree.get(), root);
    if (!w)
        return E_OUTOFMEMORY;
    *element = static_cast<IXMLDOMElement*>(w);
    return S_OK;
}

HRESULT DomNode::putref_documentElement(IXMLDOMElement* element)
{
    return Guarded([&] {
        if (!m_state)
            return Error(E_FAIL, "Not a document.");
        Held replacement(FromInterface(element));
        if (!replacement.p || replacement.p->Type() != NODE_ELEMENT)
            return Error(E_INVALIDARG, "The document element must be an element of this parser.");
        xmlNodePtr root = xmlDocGetRootElement(m_tree->Doc());
        // Three cases follow: setting the present root again does nothing, an empty document
        // simply gets the element appended, and otherwise the new root goes in front of the old
        // one, which is then detached.
        if (root == replacement.p->m_node)
            return S_OK;
        if (!root)
            return InsertChild(replacement.p, nullptr);
        // InsertChild takes its reference node as a wrapper, so the old root is wrapped even if
        // the caller never asked for it. The wrapper lasts until the body ends, past the
        // detaching.
        Held old(Wrap(this, m_tree.get(), root));
        if (!old.p)
            return E_OUTOFMEMORY;
        const HRESULT hr = InsertChild(replacement.p, old.p, root);
        if (FAILED(hr))
            return hr;
        DetachNode(*m_tree, root, false);
        return S_OK;
    });
}

HRESULT DomNode::raw_createElement(BSTR tagName, IXMLDOMElement** element)
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    return Guarded([&] {
        const std::string name = ArgText(tagName);
        std::string prefix, local;
        SplitQualified(name, prefix, local);
        // The prefix "xmlns" is reserved for declarations. Any other prefix passes, although no
        // namespace is known for it here: "p:item" is stored whole as the node's name, without a
        // namespace.
        if (!IsValidName(name) || prefix == "xmlns")
            return Error(E_FAIL, "'" + name + "' is not a valid element name.");
        xmlNodePtr node = xmlNewDocNode(m_tree->Doc(), nullptr, XmlChars(name.c_str()), nullptr);
        return ReturnCreated(node, element);
    });
}

HRESULT DomNode::raw_createTextNode(BSTR data, IXMLDOMText** text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    return Guarded([&] {
        const std::string value = ArgText(data);
        // Stored literally, so "<" and "&" need no escaping. A null argument becomes "" and gives
        // an empty text node.
        xmlNodePtr node = xmlNewDocTextLen(m_tree->Doc(), XmlChars(value.c_str()), static_cast<int>(value.size()));
        return ReturnCreated(node, text);
    });
}

HRESULT DomNode::raw_createComment(BSTR data, IXMLDOMComment** comment)
{
    if (!comment)
        return E_POINTER;
    *comment = nullptr;
    return Guarded([&] {
        const std::string value = ArgText(data);
        xmlNodePtr node = xmlNewDocComment(m_tree->Doc(), XmlChars(value.c_str()));
        return ReturnCreated(node, comment);
    });
}

HRESULT DomNode::raw_createAttribute(BSTR name, IXMLDOMAttribute** attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = nullptr;
    return Guarded([&] {
        const std::string qname = ArgText(name);
        if (!IsValidName(qname))
            return Error(E_FAIL, "'" + qname + "' is not a valid attribute name.");
        // The attribute starts without a value. A name such as "xmlns:p" is not turned away for
        // its prefix; SetAttributeNode later makes a declaration of such an attribute.
        xmlAttrPtr attr = xmlNewDocProp(m_tree->Doc(), XmlChars(qname.c_str()), nullptr);
        return ReturnCreated(reinterpret_cast<xmlNodePtr>(attr), attribute);
    });
}

HRESULT DomNode::raw_createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    return Guarded([&] {
        LONG kind = 0;
        // The type may be a name or anything that converts to a number. A text is compared with
        // the names only, so the string "1" is not read as NODE_ELEMENT but refused as
        // NODE_INVALID below.
        if (type.vt == VT_BSTR)
        {
            const std::string text = ArgText(type.bstrVal);
            kind = text == "element" ? NODE_ELEMENT
                   : text == "attribute" ? NODE_ATTRIBUTE
                   : text == "text" ? NODE_TEXT
                   : text == "comment" ? NODE_COMMENT
                                       : NODE_INVALID;
        }
        else
        {
            VARIANT number;
            VariantInit(&number);
            if (FAILED(VariantChangeType(&number, &type, 0, VT_I4)))
                return Error(E_INVALIDARG, "The node type must be a number or a type name.");
            kind = number.lVal;
        }
        const std::string qname = ArgText(name);
        const std::string uri = ArgText(namespaceURI);
        std::string prefix, local;
        SplitQualified(qname, prefix, local);
        switch (kind)
        {
        case NODE_ELEMENT:
        {
            // Without a URI this is raw_createElement, called with the full name. The pointer is
            // passed on after a failure too, when it is null.
            if (uri.empty())
            {
                IXMLDOMElement* element = nullptr;
                const HRESULT hr = raw_createElement(name, &element);
                *node = element;
                return hr;
            }
            if (!IsValidName(qname) || prefix == "xmlns")
                return Error(E_FAIL, "'" + qname + "' is not a valid element name.");
            xmlNodePtr created = xmlNewDocNode(m_tree->Doc(), nullptr, XmlChars(local.c_str()), nullptr);
            if (!created)
                return E_OUTOFMEMORY;
            // Unlike in raw_createElement, name and namespace are kept apart: "p:item" with
            // "urn:x" becomes a node named "item" that declares xmlns:p="urn:x" on itself. The
            // record hangs in the element's nsDef list and is freed with it. An empty prefix
            // declares a default namespace.
            created->ns = xmlNewNs(created, XmlChars(uri.c_str()), prefix.empty() ? nullptr : XmlChars(prefix.c_str()));
            m_tree->AddFloating(created);
            return ReturnNode(created, node);
        }
        case NODE_ATTRIBUTE:
        {
            if (uri.empty())
            {
                IXMLDOMAttribute* attribute = nullptr;
                const HRESULT hr = raw_createAttribute(name, &attribute);
                *node = attribute;
                return hr;
            }
            if (!IsValidName(qname))
                return Error(E_FAIL, "'" + qname + "' is not a valid attribute name.");
            xmlAttrPtr attr = xmlNewDocProp(m_tree->Doc(), XmlChars(local.c_str()), nullptr);
            if (!attr)
                return E_OUTOFMEMORY;
            auto created = reinterpret_cast<xmlNodePtr>(attr);
            // An attribute has no nsDef list to hold a declaration, so its namespace is set by a
            // helper. When that fails, the attribute is not yet floating and nothing else owns it,
            // so it is freed here.
            if (!SetDetachedAttributeNamespace(attr, uri, prefix))
            {
                FreeSubtree(created);
                return E_OUTOFMEMORY;
            }
            m_tree->AddFloating(created);
            return ReturnNode(created, node);
        }
        case NODE_TEXT:
        {
            // The name and the URI play no part for texts and comments, which start empty.
            IXMLDOMText* text = nullptr;
            const HRESULT hr = raw_createTextNode(nullptr, &text);
            *node = text;
            return hr;
        }
        case NODE_COMMENT:
        {
            IXMLDOMComment* comment = nullptr;
            const HRESULT hr = raw_createComment(nullptr, &comment);
            *node = comment;
            return hr;
        }
        default:
            return Error(E_INVALIDARG, "Nodes of type " + std::to_string(kind) + " cannot be created.");
        }
    });
}

HRESULT DomNode::get_parseError(IXMLDOMParseError** errorObj)
{
    if (!errorObj)
        return E_POINTER;
    *errorObj = nullptr;
    // Before the first load and after a successful one, lastError is a default ParseFailure, so
    // the caller gets an error object in these cases too, not null.
    return Guarded([&] {
        *errorObj = DomParseError::Create(State().lastError);
        return *errorObj ? S_OK : E_OUTOFMEMORY;
    });
}

namespace
{
// The document's boolean properties: read with a null check, stored as
// exactly VARIANT_TRUE or VARIANT_FALSE.
HRESULT ReadFlag(VARIANT_BOOL flag, VARIANT_BOOL* value)
{
    if (!value)
        return E_POINTER;
    *value = flag;
    return S_OK;
}

HRESULT StoreFlag(VARIANT_BOOL& flag, VARIANT_BOOL value)
{
    // Nonzero counts as true: a caller's 1 is stored as VARIANT_TRUE, which is -1, so that
    // comparing with VARIANT_TRUE works for whoever reads the flag.
    flag = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
} // namespace

HRESULT DomNode::get_async(VARIANT_BOOL* isAsync) { return ReadFlag(State().async, isAsync); }

HRESULT DomNode::put_async(VARIANT_BOOL isAsync) { return StoreFlag(State().async, isAsync); }

HRESULT DomNode::get_validateOnParse(VARIANT_BOOL* isValidating)
{
    return ReadFlag(State().validateOnParse, isValidating);
}

HRESULT DomNode::put_validateOnParse(VARIANT_BOOL isValidating)
{
    return StoreFlag(State().validateOnParse, isValidating);
}

HRESULT DomNode::get_resolveExternals(VARIANT_BOOL* isResolving)
{
    return ReadFlag(State().resolveExternals, isResolving);
}

HRESULT DomNode::put_resolveExternals(VARIANT_BOOL isResolving)
{
    return StoreFlag(State().resolveExternals, isResolving);
}

// Points the document wrapper at another tree and takes over the caller's reference to it; TreeRef
// with `false` adds none.
void DomNode::ReplaceTree(XmlTree* tree) noexcept
{
    auto oldDocNode = reinterpret_cast<xmlNodePtr>(m_tree->Doc());
    // Must happen before m_tree is assigned, which may free the old tree. If wrappers of old nodes
    // keep that tree alive, the null _private tells ReturnNode and raw_selectNodes that its
    // document has moved on.
    if (oldDocNode->_private == this)
        oldDocNode->_private = nullptr;
    m_tree = TreeRef(tree, false);
    m_node = reinterpret_cast<xmlNodePtr>(tree->Doc());
    m_node->_private = this;
}

HRESULT DomNode::Load(const ParseOutcome& outcome, std::string_view source, VARIANT_BOOL* isSuccessful)
{
    *isSuccessful = VARIANT_FALSE;
    DocumentState& state = State();
    // A failed load leaves an empty document behind, not the former content, and keeps the reason
    // for get_parseError. Only when no empty tree can be made does the old one stay. The answer is
    // S_FALSE, as bad input is not a COM error.
    auto fail = [&](ParseFailure failure) {
        state.lastError = std::move(failure);
        if (XmlTree* empty = XmlTree::CreateEmpty())
            ReplaceTree(empty);
        return S_FALSE;
    };
    if (!outcome.doc)
        return fail(outcome.failure);
    // The local reference ends either in ReplaceTree or in the Release on the failure path. Until
    // then the document still shows its old tree.
    XmlTree* tree = XmlTree::Create(outcome.doc, outcome.hadDeclaration);
    if (state.validateOnParse && state.schemas)
    {
        // The shared pointer keeps the schema set alive while the validator works on it. An empty
        // set is skipped, so a collection without schemas accepts any well-formed document.
        const std::shared_ptr<const XdrSchemaSet> schemas = state.schemas->Snapshot();
        XdrFailure invalid;
        if (!schemas->empty() && !XdrValidator(*schemas).Validate(tree->Doc(), true, invalid))
        {
            ParseFailure failure;
            failure.errorCode = invalid.code;
            failure.reason = invalid.reason;
            failure.url = outcome.failure.url;
            // The offending node lies in the new tree, so its line and name must be read before
            // the Release below can free it.
            if (invalid.node)
            {
                const LONG line = static_cast<LONG>(xmlGetLineNo(invalid.node));
                DescribePosition(source, line, ColumnOfStartTag(source, line, NodeName(invalid.node)), failure);
            }
            tree->Release();
            return fail(std::move(failure));
        }
    }
    // Clears what an earlier failed load left behind, so that get_parseError speaks of this load.
    state.lastError = ParseFailure{};
    ReplaceTree(tree);
    *isSuccessful = VARIANT_TRUE;
    return S_OK;
}

HRESULT DomNode::raw_load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful)
{
    if (!isSuccessful)
        return E_POINTER;
    *isSuccessful = VARIANT_FALSE;
    return Guarded([&] {
        if (!m_state)
            return Error(E_FAIL, "Not a document.");
        const VARIANT* source = &xmlSource;
        // Automation callers may pass a variable by reference, which arrives as a variant pointing
        // to another one; a single level of this is resolved. Anything but a string after that,
        // such as a stream object, is refused.
        if (source->vt == (VT_BYREF | VT_VARIANT) && source->pvarVal)
            source = source->pvarVal;
        if (source->vt != VT_BSTR)
            return Error(E_INVALIDARG, "The document source must be a file path.");
        const std::string path = ArgText(source->bstrVal);
        const ParseOutcome outcome = ParseFile(path, path);
        return Load(outcome, outcome.fileContent, isSuccessful);
    });
}

HRESULT DomNode::raw_loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful)
{
    if (!isSuccessful)
        return E_POINTER;
    *isSuccessful = VARIANT_FALSE;
    return Guarded([&] {
        if (!m_state)
            return Error(E_FAIL, "Not a document.");
        // Load only takes a view of this text, to work out error columns, so the string has to
        // live until Load returns.
        const std::string text = ArgText(bstrXML);
        const ParseOutcome outcome = ParseUnicodeText(text);
        return Load(outcome, text, isSuccessful);
    });
}

HRESULT DomNode::get_namespaces(IXMLDOMSchemaCollection** namespaceCollection)
{
    if (!namespaceCollection)
        return E_POINTER;
    *namespaceCollection = nullptr;
    return Guarded([&] {
        std::vector<std::string> uris;
        auto note = [&](const xmlNs* ns) {
            // Leaves out nodes without a namespace, empty URIs and the built-in namespace of the
            // "xml" prefix. A URI already noted is not added again.
            if (!ns || !ns->href || !*ns->href || std::strcmp(Chars(ns->href), Chars(XML_XML_NAMESPACE)) == 0)
                return;
            const std::string uri(Chars(ns->href));
            for (const std::string& known : uris)
                if (known == uri)
                    return;
            uris.push_back(uri);
        };
        WalkSubtree(xmlDocGetRootElement(m_tree->Doc()), [&](xmlNodePtr cur) {
            if (cur->type == XML_ELEMENT_NODE)
            {
                // Gathers the namespaces that elements and attributes are bound to, not those
                // declared: a prefix that is declared but used by no name does not show up.
                note(cur->ns);
                for (xmlAttrPtr a = cur->properties; a; a = a->next)
                    note(a->ns);
            }
            return true;
        });
        *namespaceCollection = SchemaCollection::CreateNamespaceList(std::move(uris));
        return *namespaceCollection ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT DomNode::get_schemas(VARIANT* otherCollection)
{
    if (!otherCollection)
        return E_POINTER;
    VariantInit(otherCollection);
    DocumentState& state = State();
    if (!state.schemas)
    {
        otherCollection->vt = VT_NULL;
        return S_FALSE;
    }
    // The variant carries a reference of its own, which the caller gives up with VariantClear.
    state.schemas->AddRef();
    otherCollection->vt = VT_DISPATCH;
    otherCollection->pdispVal = static_cast<IXMLDOMSchemaCollection*>(state.schemas);
    return S_OK;
}

HRESULT DomNode::putref_schemas(VARIANT otherCollection)
{
    DocumentState& state = State();
    SchemaCollection* collection = nullptr;
    // Arguments are checked before the state is touched, so a wrong one leaves the present schemas
    // in force. Empty, null or an object variant holding null removes them.
    if (otherCollection.vt == VT_UNKNOWN || otherCollection.vt == VT_DISPATCH)
    {
        if (otherCollection.punkVal)
        {
            collection = SchemaCollection::FromInterface(otherCollection.punkVal);
            if (!collection)
                return Error(E_INVALIDARG, "The schemas must be a schema collection of this parser.");
        }
    }
    else if (otherCollection.vt != VT_EMPTY && otherCollection.vt != VT_NULL)
        return Error(E_INVALIDARG, "The schemas must be a schema collection.");
    // By now the reference to the new collection has been taken, so setting the same collection
    // again cannot drop its count to zero in between. That reference is kept in the state, and the
    // DocumentState destructor releases it.
    if (state.schemas)
        state.schemas->Release();
    state.schemas = collection;
    return S_OK;
}

HRESULT DomNode::raw_validate(IXMLDOMParseError** errorObj)
{
    if (errorObj)
        *errorObj = nullptr;
    return Guarded([&] {
        // Validates the present tree on request and reports through `errorObj` alone; lastError
        // keeps the result of the last load. A document with a root and no schemas counts as
        // valid.
        DocumentState& state = State();
        ParseFailure failure;
        if (!xmlDocGetRootElement(m_tree->Doc()))
        {
            failure.errorCode = XML_E_EMPTY_DOCUMENT;
            failure.reason = "XML document must have a top level element.";
        }
        else if (state.schemas)
        {
            const std::shared_ptr<const XdrSchemaSet> schemas = state.schemas->Snapshot();
            XdrFailure invalid;
            if (!XdrValidator(*schemas).Validate(m_tree->Doc(), false, invalid))
            {
                failure.errorCode = invalid.code;
                failure.reason = invalid.reason;
                // Only the line is filled in: the column would need the source text, which Load
                // uses but does not store. 0 means that the failure names no node.
                failure.line = invalid.node ? static_cast<LONG>(xmlGetLineNo(invalid.node)) : 0;
            }
        }
        // An error code of 0 marks a valid document. An invalid one answers S_FALSE, so callers
        // must not test with SUCCEEDED alone.
        const bool valid = failure.errorCode == 0;
        if (errorObj)
        {
            *errorObj = DomParseError::Create(failure);
            if (!*errorObj)
                return E_OUTOFMEMORY;
        }
        return valid ? S_OK : S_FALSE;
    });
}

HRESULT DomNode::raw_setProperty(BSTR name, VARIANT value)
{
    return Guarded([&] {
        const std::string property = ArgText(name);
        std::string text;
        // The conversion comes before the name is examined, so a value that cannot become text is
        // reported even for an unknown property.
        if (FAILED(VariantToUtf8(value, text)))
            return Error(E_INVALIDARG, "The value of property '" + property + "' must be a text.");
        DocumentState& state = State();
        if (property == "SelectionNamespaces")
        {
            // Parsed first and stored only when that worked, so a faulty list leaves the former
            // prefixes in use.
            auto parsed = SelectionNamespaces::Shared(text);
            if (!parsed)
                return Error(E_FAIL, "The value '" + text + "' of SelectionNamespaces is not a list of namespace declarations.");
            state.selection = std::move(parsed);
            return S_OK;
        }
        if (property == "SelectionLanguage")
        {
            // Nothing is stored: the one accepted value is the constant that raw_getProperty
            // returns.
            if (text != "XSLPattern")
                return Error(E_FAIL, "Only the selection language 'XSLPattern' is supported.");
            return S_OK;
        }
        return Error(E_INVALIDARG, "Property name '" + property + "' is invalid.");
    });
}

HRESULT DomNode::raw_getProperty(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    return Guarded([&] {
        const std::string property = ArgText(name);
        if (property == "SelectionNamespaces")
        {
            const DocumentState& state = State();
            return ReturnTextVariant(state.selection ? state.selection->Text() : std::string(), value);
        }
        if (property == "SelectionLanguage")
            return ReturnTextVariant("XSLPattern", value);
        return Error(E_INVALIDARG, "Property name '" + property + "' is invalid.");
    });
}

// ---- Element ----------------------------------------------------------------------------------------

xmlAttrPtr DomNode::FindAttribute(const std::string& qualifiedName) const noexcept
{
    // Compares the qualified name as written, not the namespace: "p:a" and "q:a" are different
    // attributes here even if both prefixes stand for the same URI.
    if (m_nsDecl || m_state || m_node->type != XML_ELEMENT_NODE)
        return nullptr;
    // NodeName may allocate, and an exception must not leave a noexcept function; it ends the
    // search with null.
    try
    {
        for (xmlAttrPtr a = m_node->properties; a; a = a->next)
            if (NodeName(reinterpret_cast<xmlNodePtr>(a)) == qualifiedName)
                return a;
    }
    catch (...)
    {
    }
    return nullptr;
}

xmlNsPtr DomNode::FindNamespaceDeclaration(const std::string& qualifiedName) const noexcept
{
    // libxml2 keeps declarations in nsDef and not among the properties, so FindAttribute does not
    // meet them and the attribute methods ask here first.
    if (m_nsDecl || m_state || m_node->type != XML_ELEMENT_NODE || !IsNamespaceAttributeName(qualifiedName))
        return nullptr;
    // 6 is the length of "xmlns:". "xmlns:p" looks for the record with prefix "p", while "xmlns"
    // leaves the prefix empty and looks for the default declaration, whose prefix is null in
    // libxml2.
    const std::string prefix = qualifiedName.size() > 6 ? qualifiedName.substr(6) : std::string();
    for (xmlNsPtr d = m_node->nsDef; d; d = d->next)
        if (prefix.empty() ? d->prefix == nullptr : (d->prefix && prefix == Chars(d->prefix)))
            return d;
    return nullptr;
}

HRESULT DomNode::get_tagName(BSTR* tagName) { return get_nodeName(tagName); }

HRESULT DomNode::raw_getAttribute(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    return Guarded([&] {
        const std::string qname = ArgText(name);
        if (xmlNsPtr d = FindNamespaceDeclaration(qname))
            return ReturnTextVariant(View(d->href), value);
        if (xmlAttrPtr a = FindAttribute(qname))
            return ReturnTextVariant(StringValue(reinterpret_cast<xmlNodePtr>(a)), value);
        value->vt = VT_NULL;
        return S_FALSE;
    });
}

HRESULT DomNode::raw_setAttribute(BSTR name, VARIANT value)
{
    return Guarded([&] {
        if (Type() != NODE_ELEMENT)
            return Error(E_FAIL, "Only elements have attributes.");
        const std::string qname = ArgText(name);
        std::string text;
        const HRESULT converted = VariantToUtf8(value, text);
        if (FAILED(converted))
            return Error(converted, "The value of attribute '" + qname + "' cannot be converted to text.");
        if (IsNamespaceAttributeName(qname))
        {
            // Setting the value a declaration already has succeeds without a change; another value
            // is refused for the same reason as in SetOwnText.
            if (xmlNsPtr d = FindNamespaceDeclaration(qname))
                return View(d->href) == text ? S_OK : Error(E_FAIL, "A namespace declaration cannot be changed.");
            const std::string prefix = DeclaredPrefix(qname);
            // Adds a record to this element only. Existing nodes keep the namespace they were
            // bound to, whatever prefix they are written with.
            if (!xmlNewNs(m_node, XmlChars(text.c_str()), prefix.empty() ? nullptr : XmlChars(prefix.c_str())))
                return Error(E_FAIL, "The namespace declaration '" + qname + "' is invalid.");
            return S_OK;
        }
        if (!IsValidName(qname))
            return Error(E_FAIL, "'" + qname + "' is not a valid attribute name.");
        if (xmlAttrPtr existing = FindAttribute(qname))
        {
            SetAttributeValue(existing, text);
            return S_OK;
        }
        std::string prefix, local;
        xmlAttrPtr attr = nullptr;
        if (SplitQualified(qname, prefix, local))
        {
            // With "p" declared here or on an ancestor, "p:a" becomes an attribute "a" bound to
            // that namespace. With "p" unknown, the whole "p:a" is stored as the name, without a
            // namespace. Both ways create it without a value, which SetAttributeValue then writes
            // as it does for an existing attribute.
            if (xmlNsPtr ns = xmlSearchNs(m_node->doc, m_node, XmlChars(prefix.c_str())))
                attr = xmlNewNsProp(m_node, ns, XmlChars(local.c_str()), nullptr);
            else
                attr = xmlNewProp(m_node, XmlChars(qname.c_str()), nullptr);
        }
        else
            attr = xmlNewProp(m_node, XmlChars(qname.c_str()), nullptr);
        if (!attr)
            return E_OUTOFMEMORY;
        SetAttributeValue(attr, text);
        return S_OK;
    });
}

HRESULT DomNode::raw_removeAttribute(BSTR name)
{
    return Guarded([&] {
        const std::string qname = ArgText(name);
        // Nodes in the element's subtree may still point to the record, so removal is refused.
        // Removing an attribute that does not exist succeeds, unlike RemoveAttributeNamed, which
        // answers S_FALSE.
        if (FindNamespaceDeclaration(qname))
            return Error(E_FAIL, "Namespace declarations cannot be removed.");
        if (xmlAttrPtr a = FindAttribute(qname))
            DetachNode(*m_tree, reinterpret_cast<xmlNodePtr>(a), false);
        return S_OK;
    });
}

HRESULT DomNode::raw_getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode)
{
    if (!attributeNode)
        return E_POINTER;
    *attributeNode = nullptr;
    return Guarded([&] {
        const std::string qname = ArgText(name);
        DomNode* w = nullptr;
        if (xmlNsPtr d = FindNamespaceDeclaration(qname))
            w = WrapNamespaceDeclaration(d);
        else if (xmlAttrPtr a = FindAttribute(qname))
            w = Wrap(Document(), m_tree.get(), reinterpret_cast<xmlNodePtr>(a));
        else
            return S_FALSE;
        // The name was found by now, so null can only mean that no wrapper could be allocated; an
        // unknown name has left with S_FALSE.
        if (!w)
            return E_OUTOFMEMORY;
        *attributeNode = static_cast<IXMLDOMAttribute*>(w);
        return S_OK;
    });
}

HRESULT DomNode::raw_setAttributeNode(IXMLDOMAttribute* domAttribute, IXMLDOMAttribute** attributeNode)
{
    if (attributeNode)
        *attributeNode = nullptr;
    return Guarded([&] {
        Held attribute(FromInterface(domAttribute));
        if (!attribute.p)
            return Error(E_INVALIDARG, "The attribute is missing or not a node of this parser.");
        DomNode* replaced = nullptr;
        const HRESULT hr = SetAttributeNode(attribute.p, &replaced);
        // A displaced attribute comes with a reference, which goes to the caller or, without an
        // out pointer, is released.
        if (replaced)
        {
            if (attributeNode)
                *attributeNode = static_cast<IXMLDOMAttribute*>(replaced);
            else
                replaced->Release();
        }
        return hr;
    });
}

// Links an unattached attribute of the same tree into this element, taking the place of one with
// the same name. `replaced` then receives that one's wrapper with a reference the caller must
// release. Other than InsertChild, this does not adopt nodes from another document.
HRESULT DomNode::SetAttributeNode(DomNode* attribute, DomNode** replaced)
{
    *replaced = nullptr;
    if (Type() != NODE_ELEMENT)
        return Error(E_FAIL, "Only elements have attributes.");
    if (attribute->m_nsDecl || attribute->m_state || attribute->m_node->type != XML_ATTRIBUTE_NODE)
        return Error(E_INVALIDARG, "Only attribute nodes can be set.");
    auto attr = reinterpret_cast<xmlAttrPtr>(attribute->m_node);
    if (attr->parent)
    {
        // Setting an attribute the element already has is a success without a change; one that
        // sits on another element must be detached first.
        if (attr->parent == m_node)
            return S_OK;
        return Error(E_INVALIDARG, "The attribute belongs to another element; remove or clone it first.");
    }
    if (attribute->m_tree.get() != m_tree.get())
        return Error(E_INVALIDARG, "The attribute was created by another document.");
    const std::string name = NodeName(attribute->m_node);
    // An attribute node named like a declaration is turned into an xmlNs record, the form in which
    // libxml2 looks up prefixes. The node itself is not linked and stays floating.
    if (IsNamespaceAttributeName(name))
    {
        const std::string href = StringValue(attribute->m_node);
        if (xmlNsPtr d = FindNamespaceDeclaration(name))
            return View(d->href) == href ? S_OK : Error(E_FAIL, "A namespace declaration cannot be changed.");
        const std::string prefix = DeclaredPrefix(name);
        if (!xmlNewNs(m_node, XmlChars(href.c_str()), prefix.empty() ? nullptr : XmlChars(prefix.c_str())))
            return Error(E_FAIL, "The namespace declaration '" + name + "' is invalid.");
        return S_OK;
    }
    xmlAttrPtr after = nullptr; // link after this one (null: first), when one is replaced
    bool replacing = false;
    if (xmlAttrPtr old = FindAttribute(name))
    {
        replacing = true;
        // Read while the old attribute is still linked, as its neighbour marks the place for the
        // new one. The wrapper is made before the detaching too, so a failed allocation leaves the
        // element as it was.
        after = old->prev;
        DomNode* oldWrapper = Wrap(Document(), m_tree.get(), reinterpret_cast<xmlNodePtr>(old));
        if (!oldWrapper)
            return E_OUTOFMEMORY;
        DetachNode(*m_tree, reinterpret_cast<xmlNodePtr>(old), true);
        *replaced = oldWrapper;
    }
    m_tree->RemoveFloating(attribute->m_node);
    attr->parent = m_node;
    // The flag is needed because a null `after` has two meanings. With attributes a, b, c,
    // replacing b gives after = a, and the new one lands between a and c; replacing a gives null,
    // which means the front. When nothing is replaced, the walk finds the last attribute, and null
    // means that the list is empty.
    if (!replacing)
    {
        after = m_node->properties;
        while (after && after->next)
            after = after->next;
    }
    // Links into libxml2's doubly linked list by hand. With `after` null, the new attribute takes
    // over the former head as its next and becomes the head itself.
    attr->prev = after;
    attr->next = after ? after->next : m_node->properties;
    if (attr->next)
        attr->next->prev = attr;
    if (after)
        after->next = attr;
    else
        m_node->properties = attr;
    BindAttribute(m_node, attr);
    return S_OK;
}

HRESULT DomNode::RemoveAttributeNamed(const std::string& name, DomNode** removed)
{
    *removed = nullptr;
    if (FindNamespaceDeclaration(name))
        return Error(E_FAIL, "Namespace declarations cannot be removed.");
    xmlAttrPtr attr = FindAttribute(name);
    if (!attr)
        return S_FALSE;
    // Wrapped while still linked, so that a failed allocation leaves the attribute in place. The
    // wrapper's reference goes to the caller.
    DomNode* w = Wrap(Document(), m_tree.get(), reinterpret_cast<xmlNodePtr>(attr));
    if (!w)
        return E_OUTOFMEMORY;
    DetachNode(*m_tree, reinterpret_cast<xmlNodePtr>(attr), true);
    *removed = w;
    return S_OK;
}

// ---- Attribute and character data ----------------------------------------------------------------

HRESULT DomNode::get_name(BSTR* attributeName) { return get_nodeName(attributeName); }

HRESULT DomNode::get_value(VARIANT* attributeValue)
{
    if (!attributeValue)
        return E_POINTER;
    VariantInit(attributeValue);
    return Guarded([&] { return ReturnTextVariant(OwnText(), attributeValue); });
}

HRESULT DomNode::put_value(VARIANT attributeValue) { return put_nodeValue(attributeValue); }

HRESULT DomNode::get_data(BSTR* data) { return get_text(data); }

HRESULT DomNode::put_data(BSTR data) { return put_text(data); }

HRESULT DomNode::get_length(LONG* dataLength)
{
    if (!dataLength)
        return E_POINTER;
    // The length is in UTF-16 units, the measure of a BSTR: a character beyond U+FFFF takes four
    // bytes in UTF-8 and counts as 2.
    return Guarded([&] {
        *dataLength = static_cast<LONG>(Utf16Length(OwnText()));
        return S_OK;
    });
}
} // namespace kr70::xml

// Reads an element's attributes in one pass, without a wrapper or a BSTR for each. Names and
// values stand one after another in `texts`, and a record holds offsets and lengths, which stay
// right when the string reallocates while growing. For a="1" and p:b="xy", `texts` is "a1p:bxy";
// the second record has its name at 2 with length 3 and its value at 5 with length 2.
HRESULT Kr70XmlReadAttributes(IXMLDOMNode* element, std::u16string& texts, std::vector<Kr70XmlAttribute>& attributes)
{
    texts.clear();
    attributes.clear();
    using kr70::xml::DomNode;
    DomNode* node = DomNode::FromInterface(element);
    if (node == nullptr)
        return E_INVALIDARG;
    // The answer for nodes that are not elements; both outputs are then empty.
    HRESULT hr = S_FALSE;
    try
    {
        const xmlNodePtr own = node->Node();
        // The check for declarations is needed because Node() of such a wrapper is the surrounding
        // element, whose attributes would be listed by mistake. Declarations themselves do not
        // appear in the result, since they are not in `properties`.
        if (!node->IsDocument() && !node->IsNamespaceDeclaration() && own != nullptr && own->type == XML_ELEMENT_NODE)
        {
            std::string value;
            for (xmlAttrPtr a = own->properties; a != nullptr; a = a->next)
            {
                const auto* attribute = reinterpret_cast<const xmlNode*>(a);
                Kr70XmlAttribute place;
                place.nameAt = texts.size();
                const kr70::xml::QName name = kr70::xml::SplitName(attribute);
                if (!name.prefix.empty())
                {
                    kr70::xml::AppendUtf16(name.prefix, texts);
                    texts.push_back(u':');
                }
                kr70::xml::AppendUtf16(name.local, texts);
                place.nameLength = texts.size() - place.nameAt;
                // The buffer is shared by the rounds of the loop to save allocations, and
                // AppendStringValue adds to what it finds there.
                value.clear();
                kr70::xml::AppendStringValue(attribute, value);
                place.valueAt = texts.size();
                kr70::xml::AppendUtf16(value, texts);
                place.valueLength = texts.size() - place.valueAt;
                attributes.push_back(place);
            }
            hr = S_OK;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Drops a half-filled result, so that the caller sees either the full list or nothing. The
        // shared exit below still releases the reference from FromInterface.
        texts.clear();
        attributes.clear();
        hr = E_OUTOFMEMORY;
    }
    node->Release();
    return hr;
}
