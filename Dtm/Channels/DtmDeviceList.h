// A device list document (DTMDeviceListSchema) received from the frame for
// the assignment of bus addresses to the child DTMs below a channel: one
// CDtmDevice entry per Device element, in document order. A channel
// parameter handler changes the entries' elements in place; GetXML gives the
// document back with those changes.
//
// Parse accepts the elements without namespace or in the namespace
// "x-schema:DTMDeviceListSchema.xml"; it loads with validation against the
// schema cache.
//
// Failure behaviour (CBaseException): a text that does not load or validate
// throws the loader's 526 (the list is then empty and holds no document);
// AddDtmDevice with null throws 551; GetXML without a document throws 528.
// Lives on: the thread of its user, for one exchange; no lock.
#pragma once

#include "Dtm/Channels/DtmDevice.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <vector>

class CDtmDeviceList
{
public:
    CDtmDeviceList() = default;
    virtual ~CDtmDeviceList();

    CDtmDeviceList(const CDtmDeviceList&) = delete;
    CDtmDeviceList& operator=(const CDtmDeviceList&) = delete;

    // Replaces the content by the document's Device elements.
    void Parse(const _bstr_t& xml);
    // Appends the entry; the list owns it from now on.
    void AddDtmDevice(CDtmDevice* device);
    // The document's text in its current state.
    _bstr_t GetXML();
    // Deletes every entry and releases the document.
    void Clear();

    size_t GetCount() const { return m_devices.size(); }
    // The entry at a position below GetCount (owned by the list).
    CDtmDevice& GetAt(size_t index) const { return *m_devices.at(index); }

private:
    IXMLDOMDocument2Ptr m_document;
    std::vector<CDtmDevice*> m_devices;
};
