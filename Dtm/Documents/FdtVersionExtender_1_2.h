// The extender of an FDT 1.2 frame: every outgoing call is allowed in every
// state, and its tag filter reduces the DTM's FDT 1.2.1 documents to FDT 1.2.
#pragma once

#include "Dtm/Documents/FdtVersionExtenderBase.h"
#include "Dtm/Documents/XMLTagFilter_1_2.h"

class CFdtVersionExtender_1_2 : public CFdtVersionExtenderBase
{
public:
    explicit CFdtVersionExtender_1_2(IDTMStatus* owner) : CFdtVersionExtenderBase(owner), m_filter_1_2(owner) {}

    LONG GetFdtVersion() override { return 0; }
    CXMLTagFilterBase* GetTagFilter() override { return &m_filter_1_2; }
    bool IsOutgoingCallAllowed(DTMOutgoingCondition) override { return true; }

private:
    CXMLTagFilter_1_2 m_filter_1_2;
};
