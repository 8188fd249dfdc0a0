/*
 * Keeps the tag and the slave address and moves them between the data set, the frame's parameter
 * document, the device connection and the device model. SetUp gives the first values, and a load
 * or SetParameters replaces them. The address then goes on to the offline memory through
 * LinkWithDeviceModel, which SetUp leaves to its caller. The code here reads and writes the tag's
 * value through TagText and SetTag, which take its lock.
 */
#include "Dtm/CoreImpl/TagAndAddress.h"

#include "Contracts/UiKinds.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/EditSession.h"
#include "Dtm/CoreImpl/ExportDocument.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IExportService.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameterAction.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/HART/IHartAccess.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"

#include <memory>

using CoreParts::Service;

void CTagAndAddress::SetUp(const _bstr_t& deviceTypeName)
{
    SetTag(deviceTypeName);
    m_slaveAddress.SetSlaveAddress(0);
}

void CTagAndAddress::RegisterWith(CPersistenceManager& persistence)
{
    // The manager receives pointers to the members, so this object must outlive their use; the
    // order of the two calls is the order in the stream.
    persistence.RegisterPersistentObject(&m_tag);
    persistence.RegisterPersistentObject(&m_slaveAddress);
}

void CTagAndAddress::LinkWithDeviceModel() noexcept
{
    CBaseException failure;
    try
    {
        // Each step may yield null, and a dynamic_cast of null is null, so the one test below
        // covers a missing model, registry, memory or parameter.
        IParameters* parameters = Service(m_model, &IDeviceModel::GetParameters);
        IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOffline) : nullptr;
        IParameter* parameter = memory != nullptr ? memory->GetParameter(kPollingAddressParameter) : nullptr;
        // The address alone goes into the data set: typed and waiting
        // values stay shown in the working copy.
        if (dynamic_cast<IParameterAction*>(parameter) != nullptr)
            m_edits.CommitValue(kPollingAddressParameter, {m_slaveAddress.GetSlaveAddress()});
    }
    KR70_CATCH_CAPTURE(failure, u"CTagAndAddress::LinkWithDeviceModel")
    if (failure.IsSet())
        CoreParts::LogCaptured(KR70_POSITION(u"CTagAndAddress::LinkWithDeviceModel"), failure);
}

void CTagAndAddress::OnStateChanged(DTMState /*oldState*/, DTMState newState, const _bstr_t& /*reason*/)
{
    if (newState == DTMState_ExistingCreated)
        LinkWithDeviceModel();
}

_bstr_t CTagAndAddress::Tag()
{
    // Until the device type gives the DTM its name, the adapter's placeholder.
    const _bstr_t tag = TagText();
    return tag.length() != 0 ? tag : _bstr_t(IDeviceSpecificDtm::kTagNotAvailable);
}

void CTagAndAddress::SetConnectParameters(IHartAccess& access)
{
    access.SetConnectParametersNoVersion(TagText(), m_slaveAddress.GetSlaveAddress(), _bstr_t(u""));
}

// The raw text, without the placeholder: SetParameters compares with it and the connection
// receives it, so both see a missing tag as empty.
_bstr_t CTagAndAddress::TagText()
{
    Threading::CMutexLock lock(m_tagLock);
    return CoreParts::Copy(m_tag.GetValue());
}

void CTagAndAddress::SetTag(const _bstr_t& tag)
{
    const _bstr_t copy = CoreParts::Copy(tag);
    Threading::CMutexLock lock(m_tagLock);
    m_tag.SetValue(copy);
}

bool CTagAndAddress::SetParameters(CDTMParameterDocumentImpl& document)
{
    // The bus information is first read into a copy whose address must be
    // usable (a number from 0 to 255): a refused document changes nothing.
    const std::unique_ptr<CSlaveAddressInfo> received(m_slaveAddress.Clone());
    document.ReadBusInformation(received.get());
    // Called only for its check, the result being dropped: an unusable address throws here at the
    // latest, while the tag and the member are still untouched.
    received->GetSlaveAddress();

    const _bstr_t tag = document.GetTag();
    bool changed = tag != TagText();
    if (changed)
        SetTag(tag);
    const BYTE before = m_slaveAddress.GetSlaveAddress();
    document.ReadBusInformation(&m_slaveAddress);
    // True when either differs: the same tag with address 3 replaced by 5 gives true.
    changed = m_slaveAddress.GetSlaveAddress() != before || changed;

    LinkWithDeviceModel();
    if (IExportService* exports = Service(m_model, &IDeviceModel::GetExportService))
    {
        CExportDocument section(document);
        exports->ImportVariables(section);
    }
    // Variables imported above do not count as a change here.
    return changed;
}

void CTagAndAddress::FillParameterDocument(CDTMParameterDocumentImpl& document)
{
    document.SetBusInformation(&m_slaveAddress);
    if (IExportService* exports = Service(m_model, &IDeviceModel::GetExportService))
    {
        CExportDocument section(document);
        exports->ExportVariables(section);
    }
}
