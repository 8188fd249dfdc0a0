#include "Dtm/Documents/Documentation.h"

#include "Framework/BaseException.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <list>

namespace
{
const _bstr_t kDocumentationNamespace(u"x-schema:DTMDocumentationSchema.xml");
const _bstr_t kFdtNamespace(u"x-schema:FDTDataTypesSchema.xml");

_bstr_t BuiltInTemplate()
{
    static const char16_t* const kPieces[] = {
        u"<?xml version='1.0'?>",
        (u"<FDT xmlns='x-schema:DTMDocumentationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
         u"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' title=''>"),
        u"<fdt:VersionInformation name='' vendor='' version='' date=''/>",
        u"<DocumentVariables fdt:name=''>",
        u"</DocumentVariables>",
        u"</FDT>"};
    _bstr_t text(u"");
    bool first = true;
    for (const char16_t* piece : kPieces)
    {
        if (!first)
            text += _bstr_t(u"\t\t");
        text += _bstr_t(piece);
        first = false;
    }
    return text;
}

void SetAttribute(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name, const _bstr_t& value)
{
    CXMLUtilities::SetAttributeValue(node, xpath, name, _variant_t(value));
}
} // namespace

CDocumentation::~CDocumentation()
{
    m_currentVariable = nullptr;
    m_currentList = nullptr;
    m_document = nullptr;
}

IXMLDOMElementPtr CDocumentation::CreateDocumentationElement(const _bstr_t& name)
{
    return m_document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), name, kDocumentationNamespace);
}

// fdt elements by their qualified name: the prefix is declared on the root.
IXMLDOMElementPtr CDocumentation::CreateFdtElement(const _bstr_t& qualifiedName)
{
    return m_document->createElement(qualifiedName);
}

void CDocumentation::Initialize(const _bstr_t& title, const _bstr_t& name, const _bstr_t& vendor,
                                const _bstr_t& version, const _bstr_t& date, const _bstr_t& rootListName)
{
    m_document = GetXMLLoader()->LoadFromString(BuiltInTemplate(), true, GetNullNamespaceManager());
    SetAttribute(m_document, u"/FDT", u"title", title);
    SetAttribute(m_document, u"/FDT/fdt:VersionInformation", u"name", name);
    SetAttribute(m_document, u"/FDT/fdt:VersionInformation", u"vendor", vendor);
    SetAttribute(m_document, u"/FDT/fdt:VersionInformation", u"version", version);
    SetAttribute(m_document, u"/FDT/fdt:VersionInformation", u"date", date);
    SetAttribute(m_document, u"/FDT/DocumentVariables", u"fdt:name", rootListName);
    m_currentList = m_document->selectSingleNode(u"//DocumentVariables");
    m_currentVariable = nullptr;
}

void CDocumentation::PushVariableList(const _bstr_t& listName)
{
    if (m_document == nullptr)
        throw CBaseException(KR70_POSITION(u"CDocumentation::PushVariableList"), ErrorClassNotInitialized, u"");
    IXMLDOMElementPtr list = CreateDocumentationElement(u"DocumentVariables");
    if (m_currentList != nullptr)
    {
        CXMLUtilities::InsertChildInOrder(m_currentList, list, {u"DocumentVariables"});
    }
    else
    {
        CXMLUtilities::InsertChildInOrder(m_document->selectSingleNode(u"/FDT"), list,
                                          {u"fdt:VersionInformation", u"fdt:ClassificationIds", u"DocumentVariables"});
    }
    SetAttribute(list, u"", u"fdt:name", listName);
    m_currentList = list;
    m_currentVariable = nullptr;
}

void CDocumentation::PopVariableList()
{
    if (m_currentList != nullptr)
    {
        IXMLDOMNodePtr parent = m_currentList->GetparentNode();
        if (parent != nullptr && parent->GetnodeName() == _bstr_t(u"DocumentVariables"))
            m_currentList = parent;
        else
            m_currentList = m_document->selectSingleNode(u"//DocumentVariables");
    }
    m_currentVariable = nullptr;
}

void CDocumentation::AddDocumentVariable(const _bstr_t& name, const _bstr_t& display, const _bstr_t& statusFlag)
{
    if (m_currentList == nullptr)
        throw CBaseException(KR70_POSITION(u"CDocumentation::AddDocumentVariable"), ErrorClassNotInitialized, u"");
    IXMLDOMElementPtr variable = CreateDocumentationElement(u"DocumentVariable");
    CXMLUtilities::InsertChildInOrder(m_currentList, variable, {u"DocumentVariables", u"DocumentVariable"});
    SetAttribute(variable, u"", u"fdt:name", name);
    SetAttribute(variable, u"", u"fdt:display", display);
    m_currentVariable = variable;
    if (!!statusFlag)
        SetAttribute(m_currentVariable, u"", u"fdt:statusFlag", statusFlag);
}

void CDocumentation::AddUnit(const _bstr_t& unit)
{
    if (m_currentVariable == nullptr)
        throw CBaseException(KR70_POSITION(u"CDocumentation::AddUnit"), ErrorClassNotInitialized, u"");
    if (unit.length() == 0)
        return;
    IXMLDOMElementPtr unitElement = CreateFdtElement(u"fdt:Unit");
    IXMLDOMElementPtr enumeratorVariable = CreateFdtElement(u"fdt:EnumeratorVariable");
    IXMLDOMElementPtr variable = CreateFdtElement(u"fdt:Variable");
    IXMLDOMElementPtr entry = CreateFdtElement(u"fdt:EnumeratorEntry");
    // The chain is inserted first so that every fdt prefix is in scope of the root's declaration.
    CXMLUtilities::InsertChildInOrder(m_currentVariable, unitElement, {});
    unitElement->appendChild(enumeratorVariable);
    enumeratorVariable->appendChild(variable);
    variable->appendChild(entry);
    SetAttribute(entry, u"", u"index", u"1");
    SetAttribute(entry, u"", u"name", unit);
}

void CDocumentation::AddRange(const _bstr_t& lower, const _bstr_t& upper)
{
    if (m_currentVariable == nullptr)
        throw CBaseException(KR70_POSITION(u"CDocumentation::AddRange"), ErrorClassNotInitialized, u"");
    if (lower.length() == 0 && upper.length() == 0)
        return;
    IXMLDOMElementPtr ranges = CreateFdtElement(u"fdt:Ranges");
    CXMLUtilities::InsertChildInOrder(m_currentVariable, ranges, {u"fdt:Unit"});
    IXMLDOMNodePtr range = ranges->appendChild(CreateFdtElement(u"fdt:Range"));
    IXMLDOMNodePtr lowerRange = range->appendChild(CreateFdtElement(u"fdt:LowerRange"));
    IXMLDOMNodePtr upperRange = range->appendChild(CreateFdtElement(u"fdt:UpperRange"));
    IXMLDOMNodePtr lowerNumber = lowerRange->appendChild(CreateFdtElement(u"fdt:NumberData"));
    IXMLDOMNodePtr upperNumber = upperRange->appendChild(CreateFdtElement(u"fdt:NumberData"));
    SetAttribute(lowerNumber, u"", u"number", lower);
    SetAttribute(upperNumber, u"", u"number", upper);
}

_bstr_t CDocumentation::GetXML()
{
    if (m_document == nullptr)
        return _bstr_t(u"");
    return m_document->Getxml();
}
