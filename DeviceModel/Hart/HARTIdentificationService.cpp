#include "DeviceModel/Hart/HARTIdentificationService.h"

#include "DeviceModel/Hart/AutoHARTAccessRelease.h"
#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "Dtm/HART/IHartAccess.h"
#include "Framework/BinaryData.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"

void CHARTIdentificationService::SetExpectedDevice(BYTE manufacturerId, BYTE deviceType, BYTE deviceRevision)
{
    m_manufacturerId = manufacturerId;
    m_deviceType = deviceType;
    m_deviceRevision = deviceRevision;
}

void CHARTIdentificationService::SetBaseLibraryInterfaces(CBaseLibraryInterfaces* interfaces)
{
    if (auto* hart = dynamic_cast<CHartBaseLibraryInterfaces*>(interfaces))
        m_pHartAccess = hart->m_pHartAccess;
}

bool CHARTIdentificationService::IsExpectedDeviceTypeConnected()
{
    CBaseException failure;
    try
    {
        if (m_pHartAccess == nullptr)
            throw CBaseException(KR70_POSITION(u"CHARTIdentificationService::IsExpectedDeviceTypeConnected"), 528,
                                 _bstr_t(u""));
        CAutoHARTAccessRelease ownership(*m_pHartAccess, kOwnershipWait);
        if (!m_pHartAccess->IsConnected())
            m_pHartAccess->ConnectStored();
        return CompareIdentity(ReadIdentity());
    }
    KR70_CATCH_CAPTURE(failure, u"CHARTIdentificationService::IsExpectedDeviceTypeConnected")
    GetLogger()->Log(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    return false;
}

_bstr_t CHARTIdentificationService::ReadIdentity()
{
    DataExchangeStatus status;
    return m_pHartAccess->DataExchange(0, status, _bstr_t(u""));
}

bool CHARTIdentificationService::CompareIdentity(const _bstr_t& reply) const
{
    if (reply.length() == 0)
        return false;
    CBinaryData data;
    data.SetFromHexString(reply, false);
    return *data[1] == m_manufacturerId && *data[2] == m_deviceType && *data[5] == m_deviceRevision;
}
