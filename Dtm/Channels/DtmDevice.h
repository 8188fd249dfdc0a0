// One Device element of a device list document (CDtmDeviceList). The entry
// holds a reference to the element; changes made through it are changes of
// the list's document.
#pragma once

#include "Platform/MsXml.h"

class CDtmDevice
{
public:
    explicit CDtmDevice(IXMLDOMNodePtr node) : m_node(std::move(node)) {}
    virtual ~CDtmDevice() = default;

    CDtmDevice(const CDtmDevice&) = delete;
    CDtmDevice& operator=(const CDtmDevice&) = delete;

    // The Device element, for reading and changing its attributes in place.
    IXMLDOMNodePtr GetNode() const { return m_node; }

private:
    IXMLDOMNodePtr m_node;
};
