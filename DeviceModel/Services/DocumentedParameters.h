// CDocumentedParameters: the device model's part of a printed document (see
// Dtm/DeviceModel/IDocumentedParameters.h): the re-read of outdated values
// from the device and each parameter as the document shows it, from the
// parameter model's own types (primitive, enumeration, numeric ranges).
//
// The clock (whole UTC seconds, the time base of the parameters' change
// stamps) is replaceable for tests.
//
// Lives on: the documentation service's thread (the DTM worker for
// documents); no state but its collaborators and the clock, no lock.
//
// Failure behaviour: no operation raises (IDocumentedParameters); a failed
// read goes to the framework logger, a parameter that fails part way to the
// device-model logger of the common services.
#pragma once

#include "Dtm/DeviceModel/IDocumentedParameters.h"

#include <functional>

class ICommonServices;
class ICommunication;

class CDocumentedParameters : public IDocumentedParameters
{
public:
    using Clock = std::function<LONGLONG()>;

    // Neither owned; either may be null (no log line, and a read of an
    // outdated value fails).
    CDocumentedParameters(ICommonServices* services, ICommunication* communication);

    bool ReadOutdatedValues(IVirtualMemory* memory, const std::vector<ULONG>& ids) override;
    SDocumentedParameter Describe(IVirtualMemory* memory, ULONG id) override;

    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    bool IsValueOlderThan10Seconds(LONGLONG timeOfLastChange) const;

    ICommonServices* m_pServices;
    ICommunication* m_pCommunication;
    Clock m_clock;
};
