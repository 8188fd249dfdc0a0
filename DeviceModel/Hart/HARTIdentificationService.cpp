/*
 * Asks the device for its identity and reports whether it is the expected one, another one, or not
 * reached. CheckConnectedDevice drives the check: ReadIdentity exchanges command 0 and repeats it
 * while the device is busy, then CompareIdentity looks at three bytes of the reply. The HART
 * access and the expected bytes must be set before a check can succeed.
 */
#include "DeviceModel/Hart/HARTIdentificationService.h"

#include "DeviceModel/Hart/AutoHARTAccessRelease.h"
#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Hart/HARTFailureReason.h"
#include "Dtm/HART/IHartAccess.h"
#include "Framework/BinaryData.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"

namespace
{
constexpr BYTE kBusy = 32;

// The device answered command 0 without carrying it out; `reason` is the
// user's text of why.
struct IdentityRefused
{
    _bstr_t reason;
};
} // namespace

void CHARTIdentificationService::SetExpectedDevice(BYTE manufacturerId, BYTE deviceType, BYTE deviceRevision)
{
    // Until this has run the expected bytes are all 0, and replies are compared with those.
    m_manufacturerId = manufacturerId;
    m_deviceType = deviceType;
    m_deviceRevision = deviceRevision;
}

void CHARTIdentificationService::SetBaseLibraryInterfaces(CBaseLibraryInterfaces* interfaces)
{
    // Interfaces of another kind, or null, leave the present access as it is.
    if (auto* hart = dynamic_cast<CHartBaseLibraryInterfaces*>(interfaces))
        m_pHartAccess = hart->m_pHartAccess;
}

bool CHARTIdentificationService::IsExpectedDeviceTypeConnected()
{
    _bstr_t reason;
    // The reason is dropped here: another device and one not reached both give false.
    return CheckConnectedDevice(reason) == Identity::Expected;
}

IIdentificationService::Identity CHARTIdentificationService::CheckConnectedDevice(_bstr_t& reason)
{
    reason = _bstr_t(u"");
    CBaseException failure;
    // Stays true until a reply is in hand, so a missing access or a failed exchange counts as not
    // reached, while a failure in the comparison counts as another device.
    bool readFailed = true;
    try
    {
        if (m_pHartAccess == nullptr)
            throw CBaseException(KR70_POSITION(u"CHARTIdentificationService::IsExpectedDeviceTypeConnected"),
                                 ErrorClassNotInitialized, _bstr_t(u""));
        const _bstr_t reply = ReadIdentity();
        readFailed = false;
        return CompareIdentity(reply) ? Identity::Expected : Identity::OtherDevice;
    }
    catch (const IdentityRefused& refused)
    {
        GetLogger()->Log(1, _bstr_t(u""),
                         KR70_POSITION(u"CHARTIdentificationService::IsExpectedDeviceTypeConnected"),
                         _bstr_t(u"The device did not answer command 0"), refused.reason);
        reason = refused.reason;
        return Identity::NotReached;
    }
    // IdentityRefused was taken by the handler above, with its reason ready made. The lines below
    // run only for other failures, since the try block and that handler both return.
    KR70_CATCH_CAPTURE(failure, u"CHARTIdentificationService::IsExpectedDeviceTypeConnected")
    GetLogger()->Log(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    if (!readFailed)
        return Identity::OtherDevice; // it answered, but not with a whole identity
    reason = CHARTFailureReason::ForExchange(failure);
    return Identity::NotReached;
}

_bstr_t CHARTIdentificationService::ReadIdentity()
{
    // With a limit of 11, retries 0 to 10 each end in a wait and the twelfth busy answer throws:
    // 12 sends and 2200 ms of waiting at most.
    for (ULONG retries = 0;; ++retries)
    {
        DataExchangeStatus status;
        _bstr_t reply;
        {
            // The inner block gives the ownership back before the busy wait, so other exchanges
            // can run meanwhile. Connecting comes after taking it, so that it is covered as well.
            CAutoHARTAccessRelease ownership(*m_pHartAccess, kOwnershipWait);
            if (!m_pHartAccess->IsConnected())
                m_pHartAccess->ConnectStored();
            reply = m_pHartAccess->DataExchange(0, status, _bstr_t(u""));
        }
        if (status.kind == DataExchangeStatus::CommunicationStatus && status.value != 0)
            throw IdentityRefused{CHARTFailureReason::ForCommunicationStatus(status.value)};
        // A communication status of 0 also passes here, because the test above stops only non-zero
        // ones.
        if (status.kind != DataExchangeStatus::CommandResponse || status.value == 0)
            return reply;
        if (status.value != kBusy)
            throw IdentityRefused{CHARTFailureReason::ForResponseCode(status.value, _bstr_t(u""))};
        if (retries >= kBusyRetryLimit)
            throw IdentityRefused{CHARTFailureReason::ForBusyDevice()};
        m_sleep(kBusyWait);
    }
}

bool CHARTIdentificationService::CompareIdentity(const _bstr_t& reply) const
{
    if (reply.length() == 0)
        return false;
    CBinaryData data;
    data.SetFromHexString(reply, false);
    // Indexes count from 0, two hexadecimal digits to a byte: in 001122334455 the bytes compared
    // are 11, 22 and 55.
    return *data[1] == m_manufacturerId && *data[2] == m_deviceType && *data[5] == m_deviceRevision;
}
