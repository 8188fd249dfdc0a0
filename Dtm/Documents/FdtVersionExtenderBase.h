// The FDT version extenders: what differs between serving an FDT 1.2 and an
// FDT 1.2.1 frame. The DTM's status owns exactly one extender at a time while
// a frame relation is attached to it (an FDT 1.2 one from the relation's
// initialization on, replaced by an FDT 1.2.1 one when the frame announces
// FDT 1.2.1) and deletes it through this base. The
// extender tells which version is served, hands out the tag filter that
// reduces the DTM's outgoing documents for that version, and answers whether
// the DTM may make a given call to the frame in its current state.
//
// None of the operations fails. The owner (the DTM's IDTMStatus, not owned)
// supplies the current state; it outlives the extender.
//
// Lives on: the frame thread and the threads that check outgoing calls
// (the answer follows the DTM's state at the moment of the call; no state of
// its own).
#pragma once

#include "Dtm/Frame/DTMOutgoingCondition.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CXMLTagFilterBase;
class IDTMStatus;

class CFdtVersionExtenderBase
{
public:
    explicit CFdtVersionExtenderBase(IDTMStatus* owner) : m_owner(owner) {}
    // Virtual: extenders are replaced by deleting them through this base.
    virtual ~CFdtVersionExtenderBase() = default;

    CFdtVersionExtenderBase(const CFdtVersionExtenderBase&) = delete;
    CFdtVersionExtenderBase& operator=(const CFdtVersionExtenderBase&) = delete;

    // 0 = FDT 1.2, 1 = FDT 1.2.1.
    virtual LONG GetFdtVersion() { return 0; }
    // The filter of this version, owned by the extender.
    virtual CXMLTagFilterBase* GetTagFilter() = 0;
    virtual bool IsOutgoingCallAllowed(DTMOutgoingCondition condition) { return true; }
    // "IFdtContainer::LockDataSet" ...; "? Unknown Condition ?" outside 0-29.
    virtual _bstr_t GetOutgoingCallName(DTMOutgoingCondition condition) { return ::GetOutgoingCallName(condition); }

protected:
    IDTMStatus* m_owner;
};
