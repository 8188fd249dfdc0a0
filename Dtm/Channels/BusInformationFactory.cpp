/*
 * Chooses the bus information class by protocol id. The master-slave object is built directly,
 * while the HART object comes from a creator function kept in one process-wide atomic slot, which
 * SetSlaveAddressInfoCreator exchanges.
 */
#include "Dtm/Channels/BusInformationFactory.h"

#include "Common/StringUtilities.h"
#include "Dtm/Channels/MasterSlaveBusInfo.h"

#include <atomic>

namespace
{
std::atomic<SlaveAddressInfoCreator>& SlaveAddressCreator()
{
    static std::atomic<SlaveAddressInfoCreator> creator{nullptr};
    return creator;
}
} // namespace

CBusInformation* CreateBusInformation(const _bstr_t& protocolId)
{
    if (CStringUtilities::IsEqual(protocolId, _bstr_t(kMasterSlaveProtocolId), true))
        return new CMasterSlaveBusInfo();
    if (CStringUtilities::IsEqual(protocolId, _bstr_t(kHartProtocolId), true))
    {
        // Loaded once, so the test and the call use the same pointer.
        const SlaveAddressInfoCreator creator = SlaveAddressCreator().load();
        return creator ? creator() : nullptr;
    }
    return nullptr;
}

SlaveAddressInfoCreator SetSlaveAddressInfoCreator(SlaveAddressInfoCreator creator)
{
    return SlaveAddressCreator().exchange(creator);
}
