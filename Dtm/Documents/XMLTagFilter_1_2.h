// The tag filter of an FDT 1.2 frame: removes from the DTM's FDT 1.2.1
// documents the attributes and elements that FDT 1.2 does not know, keeps only
// the first of the bus informations and address elements that FDT 1.2 allows
// once, and turns the standard-function groups and entries of the four
// FDT 1.2.1 standard applications ("fdtIdentify", "fdtCalibration",
// "fdtMainOperation", "fdtNetworkManagement") into plain functions labelled
// with the application id. Then it hands the document to the next filter of
// the chain (a CXMLTagFilter_1_2_1).
//
// Each document operation parses the text without validation and without
// selection namespaces (prefixes in the queries match the prefixes the
// document writes), runs its steps and writes the document back as the
// parser serializes it, even when no step changed anything. Removals that
// drop duplicates and the function conversions are logged at level 2, the
// other removals at level 3.
//
// Failure behaviour: a failed edit is logged at level 1 and skipped. Any
// other failure (text that does not parse, a failing query) is logged at
// level 1 and ends the operation: the caller's text keeps its unfiltered
// content and the next filter is not called. A failure inside
// FilterDtmDeviceType is logged there and the document operation goes on.
#pragma once

#include "Dtm/Documents/XMLTagFilterBase.h"
#include "Dtm/Documents/XMLTagFilter_1_2_1.h"

class CXMLTagFilter_1_2 : public CXMLTagFilterBase
{
public:
    explicit CXMLTagFilter_1_2(IDTMStatus* status);

    void FilterParameterDocument(_bstr_t& xml) override;
    void FilterInformationDocument(_bstr_t& xml) override;
    void FilterFunctionsDocument(_bstr_t& xml) override;
    // Reduces one fdt:DtmDeviceType element inside its document (log name
    // "fdt:DtmDeviceType"); a null element is left alone.
    virtual void FilterDtmDeviceType(IXMLDOMNodePtr& deviceType);

private:
    void ReduceParameterDocument(IXMLDOMDocument2Ptr document);
    void ReduceInformationDocument(IXMLDOMDocument2Ptr document);
    void ReduceFunctionsDocument(IXMLDOMDocument2Ptr document);
    void RemoveAll(IXMLDOMNodeListPtr nodes, const _bstr_t& documentName, LONG logLevel);
    void KeepFirst(IXMLDOMNodeListPtr nodes, const _bstr_t& documentName, LONG logLevel);
    void RemoveFirstOf(IXMLDOMNodePtr context, const _bstr_t& xpath, const _bstr_t& documentName, LONG logLevel);
    void ReduceDeviceIcons(IXMLDOMNodePtr deviceType);

    CXMLTagFilter_1_2_1 m_next;
};
