/*
 * Reads, changes and copies DOM nodes through helpers that keep no state of their own, so the
 * effects of a call are found in the documents. Value reads pick a node by query and turn it into
 * text or a variant through ValueText and ValueVariant. The attribute overloads that take a
 * namespace manager apply it to the node's document and then delegate to the plain ones. The
 * communication-error functions use the same loader and helpers to fill a fixed template or to
 * recognise such a text, and EscapeAttributeText serves markup that is put together without the
 * DOM.
 */
#include "Framework/XMLUtilities.h"

#include "Framework/BaseException.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"

#include <string>

namespace
{
// The value of a node as text: the node value of valued nodes (attributes,
// texts), the text content of elements and documents.
_bstr_t ValueText(IXMLDOMNodePtr node)
{
    const _variant_t value = node->GetnodeValue();
    // An element has no node value of its own, so an element holding x and a child element holding
    // y yields the text xy, while an attribute yields its value directly.
    if (value.vt == VT_NULL || value.vt == VT_EMPTY)
        return node->Gettext();
    return _bstr_t(value);
}

// A node with a value keeps the variant type the parser delivers, without conversion to text; a
// node without one, such as an element, falls back to its text content.
_variant_t ValueVariant(IXMLDOMNodePtr node)
{
    _variant_t value = node->GetnodeValue();
    if (value.vt == VT_NULL || value.vt == VT_EMPTY)
        return _variant_t(node->Gettext());
    return value;
}

bool IsInList(const std::list<_bstr_t>& names, const _bstr_t& name)
{
    for (const _bstr_t& entry : names)
        if (entry == name)
            return true;
    return false;
}
// The node a value is read from: null when `xpath` selects none and the
// value is not required; a null node (invalid argument) or a missing
// required one raise at `method`.
IXMLDOMNodePtr SelectValueNode(IXMLDOMNodePtr node, const _bstr_t& xpath, bool required, const char16_t* method)
{
    // Checked even when the value is not required: `required` only decides about a query without a
    // match, not about a null node.
    if (node == nullptr)
        throw CBaseException(KR70_POSITION(method), ErrorInvalidArgument, u"");
    IXMLDOMNodePtr selected = node->selectSingleNode(xpath);
    if (selected == nullptr && required)
        throw CBaseException(KR70_POSITION(method), ErrorInvalidXPath, xpath);
    return selected;
}
} // namespace

void CXMLUtilities::AppendChild(IXMLDOMNodePtr parent, IXMLDOMNodePtr child, bool clone, bool asFirstChild)
{
    // Without cloning, the DOM moves the child out of any parent it already has; with cloning, the
    // original stays where it is.
    IXMLDOMNodePtr newChild = clone ? child->cloneNode(VARIANT_TRUE) : child;
    IXMLDOMNodePtr firstChild = parent->GetfirstChild();
    if (firstChild != nullptr && asFirstChild)
        parent->insertBefore(newChild, _variant_t(static_cast<IUnknown*>(firstChild.GetInterfacePtr())));
    else
        parent->appendChild(newChild);
}

void CXMLUtilities::AppendChildAt(IXMLDOMNodePtr node, const _bstr_t& xpath, IXMLDOMNodePtr child, bool clone,
                                  bool asFirstChild)
{
    // A query without a match leaves this null, and the pointer error then comes from AppendChild
    // when it uses the parent.
    IXMLDOMNodePtr parent = node->selectSingleNode(xpath);
    AppendChild(parent, child, clone, asFirstChild);
}

// Scans from the front and stops at the first child outside the list, so later children no longer
// matter: with the names A and B and the children A, C, B, the new node lands before C. An empty
// list puts it before the first child. Text and comment nodes are children too and end the scan
// unless their node names are listed.
void CXMLUtilities::InsertChildInOrder(IXMLDOMNodePtr parent, IXMLDOMNodePtr child,
                                       const std::list<_bstr_t>& leadingNames)
{
    for (IXMLDOMNodePtr current = parent->GetfirstChild(); current != nullptr; current = current->GetnextSibling())
    {
        if (IsInList(leadingNames, current->GetnodeName()) || IsInList(leadingNames, current->GetbaseName()))
            continue;
        parent->insertBefore(child, _variant_t(static_cast<IUnknown*>(current.GetInterfacePtr())));
        return;
    }
    parent->appendChild(child);
}

bool CXMLUtilities::NodeExists(IXMLDOMNodePtr node, const _bstr_t& xpath)
{
    if (node == nullptr)
        return false;
    return node->selectSingleNode(xpath) != nullptr;
}

void CXMLUtilities::SetNodeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _variant_t& value)
{
    if (node == nullptr)
        return;
    IXMLDOMNodePtr selected = node->selectSingleNode(xpath);
    // This writes the node value itself, so the query has to lead to an attribute, a text or
    // another node with a value; in the DOM an element has none to set.
    if (selected != nullptr)
        selected->PutnodeValue(value);
}

_bstr_t CXMLUtilities::GetNodeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, bool required)
{
    IXMLDOMNodePtr selected = SelectValueNode(node, xpath, required, u"CXMLUtilities::GetNodeValue");
    return selected != nullptr ? ValueText(selected) : _bstr_t(u"");
}

_variant_t CXMLUtilities::GetNodeValueVariant(IXMLDOMNodePtr node, const _bstr_t& xpath, bool required)
{
    IXMLDOMNodePtr selected = SelectValueNode(node, xpath, required, u"CXMLUtilities::GetNodeValueVariant");
    return selected != nullptr ? ValueVariant(selected) : _variant_t(u"");
}

_bstr_t CXMLUtilities::GetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                         bool required)
{
    if (node == nullptr)
        throw CBaseException(KR70_POSITION(u"CXMLUtilities::GetAttributeValue"), ErrorInvalidArgument, u"");
    IXMLDOMNodePtr target = xpath.length() != 0 ? node->selectSingleNode(xpath) : node;
    if (target == nullptr)
    {
        if (required)
            throw CBaseException(KR70_POSITION(u"CXMLUtilities::GetAttributeValue"), ErrorInvalidXPath, xpath);
        return _bstr_t(u"");
    }
    IXMLDOMNamedNodeMapPtr attributes = target->Getattributes();
    // Nodes that cannot carry attributes, such as a text or the document, have a null map and are
    // treated as lacking the attribute.
    if (attributes != nullptr)
    {
        const LONG count = attributes->Getlength();
        for (LONG i = 0; i < count; ++i)
        {
            IXMLDOMNodePtr attribute = attributes->Getitem(i);
            // Map order decides between several matches: asking for id when both id and x:id are
            // present returns whichever the map lists first, since x:id has the base name id.
            if (attribute->GetbaseName() == name || attribute->GetnodeName() == name)
                return ValueText(attribute);
        }
    }
    if (required)
        throw CBaseException(KR70_POSITION(u"CXMLUtilities::GetAttributeValue"), ErrorMissingXmlAttribute, name);
    return _bstr_t(u"");
}

void CXMLUtilities::SetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                      const _variant_t& value)
{
    if (node == nullptr)
        throw CBaseException(KR70_POSITION(u"CXMLUtilities::SetAttributeValue"), ErrorInvalidArgument, u"");
    IXMLDOMDocumentPtr document = node->GetownerDocument();
    if (document == nullptr)
        document = node; // the node is the document itself
    IXMLDOMNodePtr target = xpath.length() != 0 ? node->selectSingleNode(xpath) : node;
    if (target == nullptr)
        return;
    // For the name tag the query is ./@tag, which looks only at the target's own attributes. The
    // query decides what matches here, not the base-name comparison of GetAttributeValue, so a
    // bare name that reads a prefixed attribute there need not find it here.
    IXMLDOMNodePtr existing = target->selectSingleNode(_bstr_t(u"./@") + name);
    if (existing != nullptr)
    {
        existing->PutnodeValue(value);
        return;
    }
    // Reached only when the query found no attribute. The new one starts detached, receives its
    // value and becomes part of the target with setNamedItem.
    IXMLDOMAttributePtr attribute = document->createAttribute(name);
    attribute->Putvalue(value);
    target->Getattributes()->setNamedItem(attribute);
}

void CXMLUtilities::SetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                      const _variant_t& value, LONG /*flag*/)
{
    SetAttributeValue(node, xpath, name, value);
}

namespace
{
// Leaves a null node to the attribute method called afterwards, which throws for it. Selection
// namespaces belong to a document, not to a single node, hence the step up to the owner.
void ApplyNamespaces(IXMLDOMNodePtr node, INamespaceManager* namespaces)
{
    if (node == nullptr || namespaces == nullptr)
        return;
    IXMLDOMDocument2Ptr document = node->GetownerDocument();
    if (document == nullptr)
        document = node; // the node is the document itself
    if (document != nullptr)
        namespaces->Apply(document);
}
} // namespace

_bstr_t CXMLUtilities::GetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                         INamespaceManager* namespaces)
{
    // Has to precede the read, because the query in the plain overload runs with the namespaces
    // the document holds at that moment. The false below selects the overload with `required`, so
    // a missing node or attribute gives an empty text, while a null node still throws.
    ApplyNamespaces(node, namespaces);
    return GetAttributeValue(node, xpath, name, false);
}

void CXMLUtilities::SetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                      const _variant_t& value, INamespaceManager* namespaces)
{
    ApplyNamespaces(node, namespaces);
    SetAttributeValue(node, xpath, name, value);
}

void CXMLUtilities::RemoveXMLAttribute(IXMLDOMNodePtr element, const _bstr_t& name)
{
    const _bstr_t position = KR70_POSITION(u"CXMLUtilities::RemoveXMLAttribute");
    // The null test comes first, since asking a null pointer for its node type would raise the
    // pointer error instead.
    if (element == nullptr || element->GetnodeType() != NODE_ELEMENT)
        throw CBaseException(position, ErrorInvalidArgument, u"");
    try
    {
        IXMLDOMElementPtr(element)->removeAttribute(name);
    }
    catch (const _com_error&)
    {
        throw CBaseException(position, ErrorInvalidArgument, u"");
    }
}

void CXMLUtilities::RemoveXMLElement(IXMLDOMNodePtr node)
{
    const _bstr_t position = KR70_POSITION(u"CXMLUtilities::RemoveXMLElement");
    if (node == nullptr)
        throw CBaseException(position, ErrorInvalidArgument, u"");
    // Documents, attributes and detached nodes have no parent in the DOM and are refused below;
    // the kind of node is not checked otherwise.
    IXMLDOMNodePtr parent = node->GetparentNode();
    if (parent == nullptr)
        throw CBaseException(position, ErrorInvalidArgument, u"");
    try
    {
        parent->removeChild(node);
    }
    catch (const _com_error&)
    {
        throw CBaseException(position, ErrorInvalidArgument, u"");
    }
}

void CXMLUtilities::ReplaceXMLElement(IXMLDOMNodePtr oldNode, IXMLDOMNodePtr newNode)
{
    const _bstr_t position = KR70_POSITION(u"CXMLUtilities::ReplaceXMLElement");
    if (oldNode == nullptr || newNode == nullptr)
        throw CBaseException(position, ErrorInvalidArgument, u"");
    IXMLDOMNodePtr parent = oldNode->GetparentNode();
    if (parent == nullptr)
        throw CBaseException(position, ErrorInvalidArgument, u"");
    try
    {
        // The DOM call takes the new node first, the reverse of this method's parameters. A new
        // node that already sits in a tree is moved, not copied.
        parent->replaceChild(newNode, oldNode);
    }
    catch (const _com_error&)
    {
        throw CBaseException(position, ErrorInvalidArgument, u"");
    }
}

// Works recursively, and the new name reaches only the top: cloning a with its child b under the
// name c gives c with a child b, because children are passed an empty name. The result is not
// attached to any parent; inserting it is up to the caller.
IXMLDOMNodePtr CXMLUtilities::CloneNode(IXMLDOMNodePtr source, const _bstr_t& newName)
{
    if (source == nullptr)
        throw CBaseException(KR70_POSITION(u"CXMLUtilities::CloneNode"), ErrorInvalidArgument, u"");
    IXMLDOMDocumentPtr document = source->GetownerDocument();
    if (document == nullptr)
        document = source;
    const _bstr_t name = newName.length() != 0 ? newName : source->GetnodeName();
    IXMLDOMNodePtr copy = document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), name,
                                               source->GetnamespaceURI());
    if (copy == nullptr)
        throw CBaseException(KR70_POSITION(u"CXMLUtilities::CloneNode"), ErrorUnknown, u"Fail to create new XML node.");

    IXMLDOMNamedNodeMapPtr attributes = source->Getattributes();
    if (attributes != nullptr)
    {
        IXMLDOMNamedNodeMapPtr copyAttributes = copy->Getattributes();
        const LONG count = attributes->Getlength();
        for (LONG i = 0; i < count; ++i)
        {
            IXMLDOMNodePtr attribute = attributes->Getitem(i);
            // An attribute node belongs to one element at a time, so a fresh one is created and
            // the source keeps its own.
            IXMLDOMAttributePtr attributeCopy = document->createAttribute(attribute->GetnodeName());
            attributeCopy->Putvalue(attribute->GetnodeValue());
            copyAttributes->setNamedItem(attributeCopy);
        }
    }

    for (IXMLDOMNodePtr child = source->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
    {
        // Only element trees are rebuilt; text and comments keep their kind
        // (rebuilding them as elements named "#text" would lose the text).
        if (child->GetnodeType() == NODE_ELEMENT)
            copy->appendChild(CloneNode(child, u""));
        else
            copy->appendChild(child->cloneNode(VARIANT_TRUE));
    }
    return copy;
}

_bstr_t CreateCommunicationErrorDocument(ECommunicationError error, const _bstr_t& tag, const _bstr_t& errorCode,
                                         const _bstr_t& descriptor)
{
    // Both attributes stand empty in the template because SetNodeValue fills only a node that its
    // query finds and silently skips a missing one; without them the error and the tag would be
    // lost.
    static constexpr const WCHAR* kTemplate =
        u"<?xml version='1.0' ?>\n<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
        u"\t<fdt:CommunicationError communicationError='' tag=''/>\n</FDT>";
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kTemplate, false);
    CXMLUtilities::SetNodeValue(document, u"//@communicationError", _variant_t(CFdtEnumConverter::ToString(error)));
    CXMLUtilities::SetNodeValue(document, u"//@tag", _variant_t(tag));
    IXMLDOMElementPtr element = document->selectSingleNode(u"//fdt:CommunicationError");
    // Values set through the DOM are escaped when the document is serialised, so passing them
    // through EscapeAttributeText first would encode them twice.
    if (errorCode.length() != 0)
        element->setAttribute(u"errorCode", _variant_t(errorCode));
    if (descriptor.length() != 0)
        element->setAttribute(u"descriptor", _variant_t(descriptor));
    return document->Getxml();
}

bool IsCommunicationError(const _bstr_t& xml)
{
    // Every call parses the whole text, with validation off, and the query accepts the element at
    // any depth.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false);
    return document->selectSingleNode(u"//fdt:CommunicationError") != nullptr;
}

// Reads each source character once and writes to a separate buffer, so the ampersand of an
// inserted entity is not escaped again: the three characters a&b become the seven of a&amp;b. Text
// that is already escaped would be escaped a second time.
_bstr_t CXMLUtilities::EscapeAttributeText(const _bstr_t& value)
{
    const WCHAR* chars = value;
    const unsigned length = value.length();
    std::u16string text;
    text.reserve(length);
    for (unsigned i = 0; i < length; ++i)
    {
        switch (chars[i])
        {
        case u'&': text += u"&amp;"; break;
        case u'<': text += u"&lt;"; break;
        case u'>': text += u"&gt;"; break;
        case u'\'': text += u"&apos;"; break;
        case u'"': text += u"&quot;"; break;
        default: text += chars[i]; break;
        }
    }
    return _bstr_t(text.c_str());
}
