// A parameter document (DTMParameterSchema) of another DTM, held as a DOM
// document for reading and changing its bus information: the DTM proxy loads
// a child DTM's document into it, writes new bus information into it and
// reads the bus information back; the linked-DTM entries read the child's
// tag and device-type name from it.
//
// This is the reading and editing part of the DTM's parameter document class
// that the proxy and the linked DTMs need (the same operations, with the same
// behaviour); it has no data provider and never refreshes itself.
//
//   Initialize            loads the built-in template (an FDT element with
//                         fdt:storageState 'persistent', fdt:dataSetState
//                         'default', an empty fdt:DtmDeviceType and a
//                         DtmDevice with an empty fdt:tag)
//   LoadTemplate          replaces the document by the text, parsed without
//                         validation and without selection namespaces, and
//                         translates braced text keys in its attribute values
//   GetXML / GetDocument  the text ("" without a document) / the document (null)
//   SetBusInformation     replaces "//BusInformation" by the object's node,
//                         placed in "//DtmDevice" after a leading
//                         fdt:ChannelReferences element
//   ReadBusInformation    lets the object parse the whole document text
//
// Failure behaviour: a text that does not load throws the loader's 526 and
// leaves no document; SetBusInformation without a document or without
// DtmDevice raises _com_error(E_POINTER); a null object throws 551.
// Lives on: the thread of its user; one call's lifetime.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CBusInformation;

class CChildParameterDocument
{
public:
    void Initialize();
    void LoadTemplate(const _bstr_t& xml);
    _bstr_t GetXML();
    IXMLDOMDocument2Ptr GetDocument() { return m_document; }
    void SetBusInformation(CBusInformation* busInformation);
    void ReadBusInformation(CBusInformation* busInformation);

private:
    IXMLDOMDocument2Ptr m_document;
};
