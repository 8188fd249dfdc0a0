// CHARTIdentificationService: checks that the connected device is the
// transmitter the description is for. It asks the device for its identity
// with HART command 0 and compares the reply's manufacturer id (byte 1),
// device type (byte 2) and device revision (byte 5) with the expected bytes
// that the description's services initializer sets.
//
// Lives on: the DTM worker (identity check) or a method thread; serialised
// against every other exchange by the HART ownership (10 s).
//
// A busy device is asked again as every command is (200 ms apart, 11 retries
// at most), each attempt under its own ownership.
//
// Failure behaviour: never throws. Any failure (ownership timeout, no
// connection, no answer, the device's communication error, an error code,
// busy beyond the retries, a reply of fewer than six bytes) is logged at
// level 1 and answers false; so does a missing HART access.
// CheckConnectedDevice tells those (NotReached, with the reason in the
// user's language) from a device that answered with another identity.
#pragma once

#include "DeviceModel/Hart/IExpectedDevice.h"
#include "DeviceModel/Hart/WorkerPause.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CBaseLibraryInterfaces;
class IHartAccess;

class CHARTIdentificationService : public IIdentificationService, public IExpectedDevice
{
public:
    static constexpr DWORD kOwnershipWait = 10000;
    static constexpr DWORD kBusyWait = 200;
    static constexpr ULONG kBusyRetryLimit = 11;

    // The HART access (not owned, may be null until set).
    explicit CHARTIdentificationService(IHartAccess* hartAccess) : m_pHartAccess(hartAccess) {}

    void SetExpectedDevice(BYTE manufacturerId, BYTE deviceType, BYTE deviceRevision) override;
    // Takes the HART access from the HART form of the interfaces.
    void SetBaseLibraryInterfaces(CBaseLibraryInterfaces* interfaces);
    bool IsExpectedDeviceTypeConnected() override;
    Identity CheckConnectedDevice(_bstr_t& reason) override;

    // Replaces the waits between busy retries (tests); null restores Sleep.
    void SetSleeper(CWorkerPause::Sleeper sleeper) { m_sleep.Set(std::move(sleeper)); }

private:
    // The reply data of command 0; throws with the user's text of why when
    // the device did not carry it out.
    _bstr_t ReadIdentity();
    bool CompareIdentity(const _bstr_t& reply) const;

    IHartAccess* m_pHartAccess;
    BYTE m_manufacturerId = 0;
    BYTE m_deviceType = 0;
    BYTE m_deviceRevision = 0;
    CWorkerPause m_sleep;
};
