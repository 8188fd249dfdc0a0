// IChangeAudit: the frame's audit trail of changed values: one event per
// change, all in one transaction (none for no change). CEditSession
// implements it, for its commits and for the online writes.
//
// Rules: the frame's audit calls report their own failures; without an audit
// service nothing is audited.
// Lock: none of its own.
// Lives on: the DTM worker.
#pragma once

#include "Dtm/DeviceModel/IParameterBufferAdministration.h"

#include <vector>

class IChangeAudit
{
public:
    virtual ~IChangeAudit() = default;

    virtual void Audit(const std::vector<CommittedChange>& changes) = 0;
};
