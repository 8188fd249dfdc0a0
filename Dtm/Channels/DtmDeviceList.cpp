/*
 * Parses a device list and wraps each matched element in an entry that the list owns through a raw
 * pointer. Entries refer to nodes of the loaded document, so edits made through them appear in
 * GetXML.
 */
#include "Dtm/Channels/DtmDeviceList.h"

#include "Framework/BaseException.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"

#include <memory>

CDtmDeviceList::~CDtmDeviceList()
{
    Clear();
}

void CDtmDeviceList::Parse(const _bstr_t& xml)
{
    // Clearing first leaves the list empty if loading throws.
    Clear();
    CNamespaceManager namespaces;
    namespaces.AddNamespace(u"devList", u"x-schema:DTMDeviceListSchema.xml");
    m_document = GetXMLLoader()->LoadFromString(xml, true, namespaces);
    if (m_document == nullptr)
        _com_issue_error(E_POINTER);
    IXMLDOMNodeListPtr nodes =
        m_document->selectNodes(u"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device");
    nodes->reset();
    while (IXMLDOMNodePtr node = nodes->nextNode())
    {
        auto device = std::make_unique<CDtmDevice>(node);
        AddDtmDevice(device.get());
        // Ownership is given up only after the append succeeded; if it throws, the unique_ptr
        // still deletes the entry.
        device.release();
    }
}

void CDtmDeviceList::AddDtmDevice(CDtmDevice* device)
{
    if (!device)
        throw CBaseException(KR70_POSITION(u"CDtmDeviceList::AddDtmDevice"), ErrorInvalidArgument, _bstr_t(u""));
    // This does not insert the entry's node into the document.
    m_devices.push_back(device);
}

_bstr_t CDtmDeviceList::GetXML()
{
    if (m_document == nullptr)
        throw CBaseException(KR70_POSITION(u"CDtmDeviceList::GetXML"), ErrorClassNotInitialized, _bstr_t(u""));
    return m_document->Getxml();
}

void CDtmDeviceList::Clear()
{
    for (CDtmDevice* device : m_devices)
        delete device;
    m_devices.clear();
    m_document = nullptr;
}
