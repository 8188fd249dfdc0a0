/*
 * Keeps the child entries as raw pointers that the list owns. Refresh builds each entry in a
 * unique_ptr and hands it over once the child could be read; Clear, which Refresh and the
 * destructor also run, deletes them. A pointer from GetAt is therefore good only until the next
 * Clear or Refresh. SetContainerServices has to come before Refresh.
 */
#include "Dtm/Channels/LinkedDTMListImpl.h"

#include "Dtm/Channels/BusInformation.h"
#include "Dtm/Channels/BusInformationFactory.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Channels/LinkedDTMImpl.h"
#include "Framework/BaseException.h"

#include <memory>

CLinkedDTMListImpl::~CLinkedDTMListImpl()
{
    Clear();
}

CLinkedDTM* CLinkedDTMListImpl::GetAt(LONG index)
{
    // A negative index passes this test; the cast below turns -1 into the largest size_t, which
    // at() refuses.
    if (index >= GetCount())
        throw CBaseException(KR70_POSITION(u"CLinkedDTMListImpl::GetAt"), ErrorInvalidIndex, _bstr_t(u""));
    return m_entries.at(static_cast<size_t>(index));
}

void CLinkedDTMListImpl::Clear()
{
    for (CLinkedDTM* entry : m_entries)
        delete entry;
    m_entries.clear();
}

void CLinkedDTMListImpl::Refresh(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                                 const _bstr_t& protocolId)
{
    if (!m_containerServices)
        throw CBaseException(KR70_POSITION(u"CLinkedDTMListImpl::Refresh"), ErrorClassNotInitialized, _bstr_t(u""));
    Clear();
    std::vector<_bstr_t> systemTags;
    m_containerServices->GetLinkedDTMs(parentSystemTag, channelPath, systemTags);
    for (const _bstr_t& systemTag : systemTags)
    {
        auto entry = std::make_unique<CLinkedDTMImpl>();
        CBusInformation* busInformation = CreateBusInformation(protocolId);
        if (!busInformation)
            throw CBaseException(KR70_POSITION(u"CLinkedDTMListImpl::Refresh"), ErrorProtocolNotSupported, protocolId);
        if (entry->Initialize(systemTag, busInformation, m_containerServices))
        {
            // Stored before the unique_ptr lets go, so a push_back that throws still frees the
            // entry.
            m_entries.push_back(entry.get());
            entry.release();
        }
    }
}
