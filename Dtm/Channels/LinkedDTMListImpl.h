// The linked-DTM list of a DTM base object: one entry per child DTM that the
// frame lists below a channel path, each holding the child's tag,
// device-type version name and bus information. Its owner (device-specific
// code) hands it the DTM's container services, refreshes and reads it; it is
// emptied at its destruction.
//
// Refresh clears the list, asks the container services for the children's
// system tags (GetLinkedDTMs) and, for each in the order received, creates an
// entry with a new bus information object for the protocol id. A child whose
// parameter document cannot be read is left out (its failure is logged).
//
// Failure behaviour (CBaseException): Refresh without container services
// throws 528; a protocol id without a bus-information class throws 557 (the
// protocol id as description) when the first child is reached, keeping the
// entries added so far; GetAt with an index at or above the count throws 513,
// a negative index std::out_of_range.
// Lives on: the thread of its user (the frame thread); no lock.
#pragma once

#include "Dtm/Channels/LinkedDTMList.h"

#include <vector>

class CLinkedDTMListImpl : public CLinkedDTMList
{
public:
    CLinkedDTMListImpl() = default;
    ~CLinkedDTMListImpl() override;

    CLinkedDTMListImpl(const CLinkedDTMListImpl&) = delete;
    CLinkedDTMListImpl& operator=(const CLinkedDTMListImpl&) = delete;

    LONG GetCount() override { return static_cast<LONG>(m_entries.size()); }
    CLinkedDTM* GetAt(LONG index) override;
    void Clear() override;
    void Refresh(const _bstr_t& parentSystemTag, const _bstr_t& channelPath, const _bstr_t& protocolId) override;
    void SetContainerServices(IContainerServices* containerServices) override
    {
        m_containerServices = containerServices;
    }

private:
    std::vector<CLinkedDTM*> m_entries;
    IContainerServices* m_containerServices = nullptr;
};
