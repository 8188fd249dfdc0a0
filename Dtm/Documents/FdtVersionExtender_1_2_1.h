// The extender of an FDT 1.2.1 frame: outgoing calls follow the FDT 1.2.1
// table of the states in which each call is allowed (DTMOutgoingCondition.h;
// an unknown call or state is refused), and its tag filter passes documents
// on unchanged.
#pragma once

#include "Dtm/Documents/FdtVersionExtender_1_2.h"
#include "Dtm/Documents/XMLTagFilter_1_2_1.h"

class CFdtVersionExtender_1_2_1 : public CFdtVersionExtender_1_2
{
public:
    explicit CFdtVersionExtender_1_2_1(IDTMStatus* owner) : CFdtVersionExtender_1_2(owner), m_filter_1_2_1(owner) {}

    LONG GetFdtVersion() override { return 1; }
    CXMLTagFilterBase* GetTagFilter() override { return &m_filter_1_2_1; }
    bool IsOutgoingCallAllowed(DTMOutgoingCondition condition) override;

private:
    CXMLTagFilter_1_2_1 m_filter_1_2_1;
};
