// CHARTIdentificationService: checks that the connected device is the
// transmitter the description is for. It asks the device for its identity
// with HART command 0 and compares the reply's manufacturer id (byte 1),
// device type (byte 2) and device revision (byte 5) with the expected bytes
// that the description's services initializer sets.
//
// Lives on: the DTM worker (identity check) or a method thread; serialised
// against every other exchange by the HART ownership (10 s).
//
// Failure behaviour: never throws. Any failure (ownership timeout, no
// connection, no answer, a reply of fewer than six bytes) is logged at
// level 1 and answers false; so does a missing HART access.
#pragma once

#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CBaseLibraryInterfaces;
class IHartAccess;

class CHARTIdentificationService : public IIdentificationService
{
public:
    static constexpr DWORD kOwnershipWait = 10000;

    // The HART access (not owned, may be null until set).
    explicit CHARTIdentificationService(IHartAccess* hartAccess) : m_pHartAccess(hartAccess) {}

    void SetExpectedDevice(BYTE manufacturerId, BYTE deviceType, BYTE deviceRevision);
    // Takes the HART access from the HART form of the interfaces.
    void SetBaseLibraryInterfaces(CBaseLibraryInterfaces* interfaces);
    bool IsExpectedDeviceTypeConnected() override;

private:
    _bstr_t ReadIdentity();
    bool CompareIdentity(const _bstr_t& reply) const;

    IHartAccess* m_pHartAccess;
    BYTE m_manufacturerId = 0;
    BYTE m_deviceType = 0;
    BYTE m_deviceRevision = 0;
};
