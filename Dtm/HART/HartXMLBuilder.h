// Writes the FDT HART communication requests that the HART access object
// hands to the frame's channel: connect, disconnect, data exchange and abort
// (root FDT in x-schema:FDTHARTCommunicationSchema.xml, prefix fdt for
// x-schema:FDTDataTypesSchema.xml).
//
//   connect        <ConnectRequest fdt:tag='..' [fdt:systemTag='..']><ShortAddress shortAddress='0..255'/></ConnectRequest>
//   disconnect     <DisconnectRequest communicationReference='..'/>
//   data exchange  <DataExchangeRequest commandNumber='0..255' communicationReference='..'>
//                    [<fdt:CommunicationData byteArray='0A1B..'/>]</DataExchangeRequest>
//   abort          <Abort communicationReference='..'/>
//
// The system tag is written only from schema version 1.2.1.0 on and only when
// not empty; the data element only when there is request data. Values are set
// through the DOM, so every text is escaped as XML requires. The data-exchange
// request, sent for every exchange, is filled instead into the text that the
// serialiser made of its template once per process (CXmlTextTemplate); a value
// the serialiser would escape sends it through the DOM, so the text is the
// same either way.
//
// Owned by the HART access object; lives on its thread (the texts made once
// per process are immutable and shared).
//
// Failure behaviour: a refused DOM operation raises the parser's _com_error.
#pragma once

#include "Framework/SchemaVersion.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CHartXMLBuilder
{
public:
    virtual ~CHartXMLBuilder() = default;

    void SetSchemaVersion(const SchemaVersion& version) { m_version = version; }
    const SchemaVersion& GetSchemaVersion() const { return m_version; }

    _bstr_t ConnectRequest(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag);
    _bstr_t DisconnectRequest(const _bstr_t& communicationReference);
    // `requestData`: the data bytes without the command number as
    // hexadecimal text, written as it is.
    _bstr_t DataExchangeRequest(BYTE commandNumber, const _bstr_t& communicationReference,
                                const _bstr_t& requestData);
    _bstr_t Abort(const _bstr_t& communicationReference);

private:
    SchemaVersion m_version;
};
