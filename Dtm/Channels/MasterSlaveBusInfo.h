// The bus information of the master-slave protocol
// ("036D1499-387B-11D4-86E1-00E0987270B9"): the device's bus address and the
// bus master's configuration part, with optional read and write access texts.
//
// Fragment written by GetXML (the pieces in this order; the access attributes
// only when not empty; the two mandatory ones also when empty):
//
//   <BusInformation xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n
//   <MasterSlaveBus busAddress='..' busMasterConfigurationPart='..' [fdt:readAccess='..' ][fdt:writeAccess='..' ]/>\n
//   </BusInformation>
//
// The values are written as XML attribute text: the characters & < > ' " are
// written as character references, so a value read from a child DTM or a
// caller cannot break the fragment or add attributes or elements to the
// document it is inserted into. Values without those characters are written
// exactly as stored.
//
// Parse reads the fragment from any text that holds one ("//BusInformation/
// MasterSlaveBus"); a text without BusInformation leaves every field empty and
// is no error. Failures (passed on as CBaseException with the position added):
// 526 for a text that does not load; 558 "Invalid XPath" for a missing
// busAddress or busMasterConfigurationPart; 550 with "Input is empty", "Input
// format is not valid" or "Value is out of range" for a busAddress that is not
// an unsigned 32-bit decimal number.
#pragma once

#include "Dtm/Channels/BusInformation.h"

class CMasterSlaveBusInfo : public CBusInformation
{
public:
    // Four empty texts, dirty.
    CMasterSlaveBusInfo();
    ~CMasterSlaveBusInfo() override = default;

    void Parse(const _bstr_t& xml) override;
    _bstr_t GetXML() override;
    // True for a master-slave object with the same busAddress and
    // busMasterConfigurationPart (exact); the access texts are not compared.
    // Another kind of bus information is logged at level 1 and gives false.
    bool IsEqual(CBusInformation& other) override;
    CBusInformation* Clone() override;
    IXMLDOMNodePtr GetNode() override;

    const _bstr_t& GetBusAddress() const { return m_busAddress; }
    const _bstr_t& GetBusMasterConfigurationPart() const { return m_busMasterConfigurationPart; }
    const _bstr_t& GetReadAccess() const { return m_readAccess; }
    const _bstr_t& GetWriteAccess() const { return m_writeAccess; }

private:
    _bstr_t m_busAddress;
    _bstr_t m_busMasterConfigurationPart;
    _bstr_t m_readAccess;
    _bstr_t m_writeAccess;
};
