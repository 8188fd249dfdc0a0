/*
 * Holds another DTM's parameter document as a DOM tree and exchanges its bus information with a
 * CBusInformation object. Initialize or LoadTemplate must supply the tree before SetBusInformation
 * can change it. Reading goes through the serialised text of the tree, so ReadBusInformation sees
 * what SetBusInformation put in.
 */
#include "Dtm/ChildParameterDocument.h"

#include "Dtm/BusInformation.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{
// Has a DtmDevice but no BusInformation, so SetBusInformation works right after Initialize and
// finds nothing to remove.
constexpr const WCHAR* kBuiltInTemplate = u"<?xml version='1.0' ?>\n"
                                          u"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                          u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'\n"
                                          u" fdt:storageState='persistent' fdt:dataSetState='default' >\n"
                                          u"<fdt:DtmDeviceType>\n"
                                          u"</fdt:DtmDeviceType>\n"
                                          u"<DtmDevice fdt:tag=''>\n"
                                          u"</DtmDevice>\n"
                                          u"</FDT>\n";
} // namespace

void CChildParameterDocument::Initialize()
{
    LoadTemplate(_bstr_t(kBuiltInTemplate));
}

void CChildParameterDocument::LoadTemplate(const _bstr_t& xml)
{
    try
    {
        // Dropped first, so that a text that does not load cannot leave the previous child's
        // document in use.
        m_document = nullptr;
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        m_document = document;
        // Runs on the stored document, so a failure here, unlike one while loading, leaves the new
        // document in place.
        CTranslator().TranslateAttributeValues(m_document);
    }
    KR70_CATCH_RETHROW(u"CChildParameterDocument::LoadTemplate")
}

_bstr_t CChildParameterDocument::GetXML()
{
    if (m_document == nullptr)
        return _bstr_t(u"");
    return m_document->Getxml();
}

void CChildParameterDocument::SetBusInformation(CBusInformation* busInformation)
{
    if (!busInformation)
        throw CBaseException(KR70_POSITION(u"CChildParameterDocument::SetBusInformation"), 551, _bstr_t(u""));
    // Fetched before the tree is touched: if the object cannot build its node, the old bus
    // information stays.
    IXMLDOMNodePtr node = busInformation->GetNode();
    if (m_document == nullptr)
        _com_issue_error(E_POINTER);
    if (IXMLDOMNodePtr old = m_document->selectSingleNode(u"//BusInformation"); old != nullptr)
        CXMLUtilities::RemoveXMLElement(old);
    IXMLDOMNodePtr device = m_document->selectSingleNode(u"//DtmDevice");
    if (device == nullptr)
        _com_issue_error(E_POINTER);
    // The list names what stays ahead of the new node: in a DtmDevice that starts with
    // fdt:ChannelReferences, the bus information comes second.
    CXMLUtilities::InsertChildInOrder(device, node, {_bstr_t(u"fdt:ChannelReferences")});
}

void CChildParameterDocument::ReadBusInformation(CBusInformation* busInformation)
{
    if (!busInformation)
        throw CBaseException(KR70_POSITION(u"CChildParameterDocument::ReadBusInformation"), 551, _bstr_t(u""));
    busInformation->Parse(GetXML());
}
