// The frame's FDT interfaces for whichever thread needs them. The frame
// relation keeps them as global-interface-table cookies; each operation
// fetches the interface for the calling thread and returns it with a
// reference of its own, or null when the frame did not offer it (or has not
// been given yet). Any thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"

class IFdtInterfaceAccess
{
public:
    virtual ~IFdtInterfaceAccess() = default;

    virtual IFdtCommunicationPtr GetFdtCommunication() = 0;
    // The same operation as IContainerServices::GetFdtContainer (one body).
    virtual IFdtContainerPtr GetFdtContainer() = 0;
    virtual IDtmEventsPtr GetDtmEvents() = 0;
    virtual IDtmEvents2Ptr GetDtmEvents2() = 0;
    virtual IDtmScanResponseEventsPtr GetScanResponseEvents() = 0;
    virtual IDtmAuditTrailEventsPtr GetDtmAuditTrailEvents() = 0;
};
