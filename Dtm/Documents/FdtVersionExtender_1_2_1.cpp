#include "Dtm/Documents/FdtVersionExtender_1_2_1.h"

#include "Dtm/Frame/IDTMStatus.h"

bool CFdtVersionExtender_1_2_1::IsOutgoingCallAllowed(DTMOutgoingCondition condition)
{
    if (m_owner == nullptr)
        return false;
    return IsOutgoingCallAllowedFdt121(condition, m_owner->GetState());
}
