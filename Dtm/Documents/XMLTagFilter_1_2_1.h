// The tag filter of an FDT 1.2.1 frame: the DTM's documents are written in
// FDT 1.2.1 form already, so every document is passed on unchanged to the
// next filter of the chain (a CXMLTagFilterDummy).
#pragma once

#include "Dtm/Documents/XMLTagFilterBase.h"
#include "Dtm/Documents/XMLTagFilterDummy.h"

class CXMLTagFilter_1_2_1 : public CXMLTagFilterBase
{
public:
    explicit CXMLTagFilter_1_2_1(IDTMStatus* status) : CXMLTagFilterBase(status), m_next(status) {}

    void FilterParameterDocument(_bstr_t& xml) override { m_next.FilterParameterDocument(xml); }
    void FilterInformationDocument(_bstr_t& xml) override { m_next.FilterInformationDocument(xml); }
    void FilterFunctionsDocument(_bstr_t& xml) override { m_next.FilterFunctionsDocument(xml); }

private:
    CXMLTagFilterDummy m_next;
};
