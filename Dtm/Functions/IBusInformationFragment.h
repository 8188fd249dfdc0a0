// IBusInformationFragment: a device's bus address as the FDT parameter
// document reads and writes it, the BusInformation fragment of the document.
// Every protocol's bus information (CBusInformation) is one; the parameter
// document reaches it only through this.
//
// Lives on: the thread of its owner, which serializes the calls.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class IBusInformationFragment
{
public:
    virtual ~IBusInformationFragment() = default;

    // Reads the fields from a text that holds the protocol's fragment
    // somewhere (a whole parameter document, or just the fragment).
    virtual void Parse(const _bstr_t& xml) = 0;
    // A deep copy of the fragment's BusInformation element, inserted nowhere.
    virtual IXMLDOMNodePtr GetNode() = 0;
};
