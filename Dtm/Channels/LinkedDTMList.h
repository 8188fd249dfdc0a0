// The list of the child DTMs below one channel path of the frame's project
// (CLinkedDTMListImpl).
#pragma once

#include "Platform/ComDef.h"

class CLinkedDTM;
class IContainerServices;

class CLinkedDTMList
{
public:
    virtual LONG GetCount() = 0;
    // The entry at the index (owned by the list).
    virtual CLinkedDTM* GetAt(LONG index) = 0;
    virtual void Clear() = 0;
    // Rebuilds the list from the frame's topology.
    virtual void Refresh(const _bstr_t& parentSystemTag, const _bstr_t& channelPath, const _bstr_t& protocolId) = 0;
    virtual ~CLinkedDTMList() = default;
    virtual void SetContainerServices(IContainerServices* containerServices) = 0;
};
