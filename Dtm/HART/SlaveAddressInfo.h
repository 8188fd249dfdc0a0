// The bus information of a HART device: its slave (polling) address on the
// frame's HART channel, with the optional FDT read and write access marks, as
// the BusInformation/SlaveAddress element of the FDT parameter document
// carries it.
//
// The DTM object owns one instance: it sets the address 0 when it learns its
// device type, stores the object in its data set (an IPersistence section),
// reads the address as the HART short address of its connect requests and
// writes the fragment into its parameter document. Topology code creates
// instances through CreateBusInformation (BusInformationFactory.h) with the
// HART protocol id; this file installs that creator at start-up.
//
// Fragment written by GetXML (the \n are single line feeds; the access
// attributes only when not empty):
//
//   <BusInformation xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n
//   <SlaveAddress slaveAddress='..' [fdt:readAccess='..' ][fdt:writeAccess='..' ]/>\n
//   </BusInformation>
//
// The values are written as XML attribute text (& < > ' " as character
// references): the access marks come from other DTMs' parameter documents
// and must not break the data-set section or the documents the fragment is
// inserted into. Values without those characters are written as stored.
//
// Addresses: Parse keeps any unsigned 32-bit decimal text (data sets written
// with such a text still load); GetSlaveAddress accepts 0 to 255 only, so a
// text above 255 fails there, when the address is used.
//
// Failure behaviour: ReadFromXML, Parse, GetSlaveAddress and GetClonedNode pass failures
// on as CBaseException with their position added: 526 for a text that does
// not load, 558 "Invalid XPath" for a SlaveAddress element without
// slaveAddress, 550 ("Input is empty", "Input format is not valid", "Value is
// out of range") for an address that is not a decimal number in range. A
// failed Parse leaves the texts as far as it got (emptied first) and the dirty
// flag as it was. IsEqual never throws.
//
// Lives on: the thread of its owner, which serializes the calls; no lock.
#pragma once

#include "Dtm/Channels/BusInformation.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CSlaveAddressInfo : public CBusInformation
{
public:
    // Three empty texts, dirty.
    CSlaveAddressInfo();
    ~CSlaveAddressInfo() override = default;

    // Empties the three texts; the dirty flag stays.
    void Reset();
    // The address as a number from 0 to 255.
    unsigned char GetSlaveAddress();
    // Stores the address as decimal text; dirty when the text changed.
    void SetSlaveAddress(int address);

    // The data-set section: as Parse, but a text without the SlaveAddress
    // element fails with 558 (XPath as message); clean afterwards.
    void ReadFromXML(const _bstr_t& xml) override;
    // Reads the first BusInformation/SlaveAddress of any XML text (a whole
    // parameter document or the fragment); without one the texts stay empty.
    // Dirty afterwards.
    void Parse(const _bstr_t& xml) override;
    _bstr_t GetXML() override;
    // True for a slave-address object with the same address text; the access
    // marks are not compared. Another kind of bus information is logged at
    // level 1 and gives false.
    bool IsEqual(CBusInformation& other) override;
    // A new object with the three texts, dirty; the caller owns it.
    CSlaveAddressInfo* Clone() override;
    // A deep copy of the fragment's BusInformation element, in no tree.
    IXMLDOMNodePtr GetClonedNode();
    IXMLDOMNodePtr GetNode() override { return GetClonedNode(); }

private:
    _bstr_t m_slaveAddress;
    _bstr_t m_readAccess;
    _bstr_t m_writeAccess;
};
