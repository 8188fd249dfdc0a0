// Small DOM helpers over documents of the XML loader, and the FDT
// communication-error document.
//
// Nodes are smart pointers of the platform parser; documents convert to nodes.
// Queries are the parser's default selection language (see XMLLoaderImpl.h).
//
// Failure behaviour: misuse (a null node where one is required, a node
// without parent, a failed removal or replacement) throws CBaseException 551
// "Invalid function argument" at the operation's name with an empty
// description; a required node that the query does not select throws 558
// "Invalid XPath" with the query as description, a required attribute that is
// missing 545 "Missing attribute in XML" with its name; where a table below
// says "pointer error", _com_error(E_POINTER) is raised; any other failing
// parser call raises the parser's _com_error.
//
// Lives on: any thread, for documents the calling thread owns.
#pragma once

#include "Common/FdtEnumConverter.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <list>

class INamespaceManager;

class CXMLUtilities
{
public:
    // Appends the child (its deep copy when clone is true) as last child, or
    // before the first child when asFirstChild is true and there is one.
    // A null parent: pointer error.
    static void AppendChild(IXMLDOMNodePtr parent, IXMLDOMNodePtr child, bool clone, bool asFirstChild);
    // The same under the node that the query selects from `node` (none: pointer error).
    static void AppendChildAt(IXMLDOMNodePtr node, const _bstr_t& xpath, IXMLDOMNodePtr child, bool clone,
                              bool asFirstChild);
    // Inserts before the first child whose node name or base name is not in
    // `leadingNames`; appends when every child is.
    static void InsertChildInOrder(IXMLDOMNodePtr parent, IXMLDOMNodePtr child, const std::list<_bstr_t>& leadingNames);
    // False for a null node.
    static bool NodeExists(IXMLDOMNodePtr node, const _bstr_t& xpath);
    // Sets the value of the selected node; nothing for a null node or no selection.
    static void SetNodeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _variant_t& value);
    // The selected node's value as text; "" when nothing is selected and not required.
    static _bstr_t GetNodeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, bool required);
    // As GetNodeValue, as a VARIANT; a text variant "" when nothing is selected.
    static _variant_t GetNodeValueVariant(IXMLDOMNodePtr node, const _bstr_t& xpath, bool required);
    // The attribute (matched by base name or qualified name) of the node the
    // query selects (the node itself for an empty query); "" when missing and not required.
    static _bstr_t GetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name, bool required);
    // Sets the attribute of the selected element (the node itself for an empty
    // query), creating it when missing; nothing when the query selects nothing.
    static void SetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                  const _variant_t& value);
    // As above; the flag is reserved (callers pass 0).
    static void SetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                  const _variant_t& value, LONG flag);
    // The query's prefixes resolved through the namespace manager (none: the
    // document's own selection namespaces): the manager's declarations become
    // the selection namespaces of the node's document first.
    static _bstr_t GetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                     INamespaceManager* namespaces);
    static void SetAttributeValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                  const _variant_t& value, INamespaceManager* namespaces);
    static void RemoveXMLAttribute(IXMLDOMNodePtr element, const _bstr_t& name);
    static void RemoveXMLElement(IXMLDOMNodePtr node);
    static void ReplaceXMLElement(IXMLDOMNodePtr oldNode, IXMLDOMNodePtr newNode);
    // A new element tree in the source's document: the source's element under
    // `newName` (its own name when empty) in its namespace, with copies of its
    // attributes; element children are cloned the same way (keeping their
    // names), text, CDATA, comment and processing-instruction children are
    // copied as they are. Fails with 516 "Fail to create new XML node." when
    // no element can be created.
    static IXMLDOMNodePtr CloneNode(IXMLDOMNodePtr source, const _bstr_t& newName);
    // The value as the text of an attribute written between quotes (single
    // or double) of a document put together as text: & < > ' " as entities.
    static _bstr_t EscapeAttributeText(const _bstr_t& value);
};

// The FDT communication-error document:
//   <FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>
//     <fdt:CommunicationError communicationError='<FDT text of error>' tag='<tag>'
//                             [errorCode='<code>'] [descriptor='<descriptor>']/>
//   </FDT>
// errorCode and descriptor are written only when not empty.
_bstr_t CreateCommunicationErrorDocument(ECommunicationError error, const _bstr_t& tag, const _bstr_t& errorCode,
                                         const _bstr_t& descriptor);
// Whether the text holds an fdt:CommunicationError element; a text that does
// not parse throws the loader's 526.
bool IsCommunicationError(const _bstr_t& xml);
