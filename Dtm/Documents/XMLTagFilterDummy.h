// The end of every tag-filter chain: leaves documents exactly as they are.
#pragma once

#include "Dtm/Documents/XMLTagFilterBase.h"

class CXMLTagFilterDummy : public CXMLTagFilterBase
{
public:
    explicit CXMLTagFilterDummy(IDTMStatus* status) : CXMLTagFilterBase(status) {}

    void FilterParameterDocument(_bstr_t&) override {}
    void FilterInformationDocument(_bstr_t&) override {}
    void FilterFunctionsDocument(_bstr_t&) override {}
};
