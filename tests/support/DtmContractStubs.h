// Inert stand-ins for the contracts through which the DTM's parts reach each
// other (the DTM's status, its container services and its device-specific
// object; its signals to the frame in InertNotification.h). Every operation does nothing and answers a fixed value; a test
// double derives from one and overrides what it records or refuses.
// Header-only: the contracts are interfaces.
//
// Lives on: the test's threads; no lock (a double that is called from more
// than one thread adds its own).
#pragma once

#include "Dtm/Channels/IChannelLookup.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "support/InertNotification.h"

#include <vector>

namespace testsupport
{

// IDTMStatus answered from public fields; the setters of the state, the data
// set state and the modified flag store into them. Every call is allowed.
class StubStatus : public IDTMStatus
{
public:
    _bstr_t tag{u"PT-101"};
    _bstr_t systemTag{u""};
    _bstr_t versionInfo{u""};
    DTMState state = DTMState_Up;
    LONG dataSetState = 0;
    bool fdt121 = false;
    bool modifiedInDevice = false;

    void SetState(DTMState newState, bool, const _bstr_t&) override { state = newState; }
    void SetDataSetState(LONG value) override { dataSetState = value; }
    void SetIsCommunicating(bool) override {}
    DTMState GetState() override { return state; }
    LONG GetDataSetState() override { return dataSetState; }
    void VerifyCondition(DTMOutgoingCondition) override {}
    void VerifyCondition(DTMCondition) override {}
    bool IsBusy() override { return false; }
    void SetBusy(bool) override {}
    _bstr_t GetTag() override { return tag; }
    _bstr_t GetSystemTag() override { return systemTag; }
    _bstr_t GetVersionInfo() override { return versionInfo; }
    bool IsPrivateDialogEnabled() override { return false; }
    void CanOpenPrivateDialog(bool) override {}
    bool IsFdt121() override { return fdt121; }
    _bstr_t GetSystemGuiLabel() override { return _bstr_t(u""); }
    void SetSystemGuiLabel(const _bstr_t&) override {}
    void SetIsModifiedInDevice(bool value) override { modifiedInDevice = value; }
    bool IsModifiedInDevice() override { return modifiedInDevice; }
    _bstr_t GetLanguageId() override { return _bstr_t(u"1033"); }
};

// IContainerServices without a frame: every request is refused (false, null
// or an empty text) and no child or linked DTM exists.
// IChannelLookup of a DTM without channel collection: E_POINTER, as the
// lookup answers then.
class NoChannels : public IChannelLookup
{
public:
    IFdtChannelPtr FindChannelByName(const _bstr_t&) override { _com_issue_error(E_POINTER); }
};

class InertContainerServices : public IContainerServices
{
public:
    bool OpenActiveXRequest(const _bstr_t&) override { return false; }
    bool CloseActiveXRequest(const _bstr_t&, bool) override { return false; }
    bool LockDataSet() override { return false; }
    bool UnlockDataSet() override { return false; }
    IUnknownPtr GetDTMForSystemTag(const _bstr_t&) override { return nullptr; }
    bool ReleaseDTMForSystemTag(const _bstr_t&) override { return false; }
    bool IsProtocolRequired(const _bstr_t&, const _bstr_t&) override { return false; }
    void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::vector<_bstr_t>&) override {}
    _bstr_t UserDialog(_bstr_t) override { return _bstr_t(u""); }
    IFdtContainerPtr GetFdtContainer() override { return nullptr; }
    void GetChildren(const _bstr_t&, std::vector<_bstr_t>&) override {}
    void DeleteChild(const _bstr_t&, const _bstr_t&) override {}
    _bstr_t CreateChild(const _bstr_t&, const _bstr_t&) override { return _bstr_t(u""); }
};

// IDeviceSpecificDtm that supports every device type, accepts every step of
// the life cycle and the communication, fills no document and executes no
// function; its tag and version are public fields.
class InertDeviceSpecificDtm : public IDeviceSpecificDtm
{
public:
    _bstr_t tag{u"PT-101"};
    _bstr_t versionInfo{u""};

    void SetLanguage(const _bstr_t&) override {}
    bool IsDeviceTypeSupported(CDeviceType&) override { return true; }
    _bstr_t GetVersionInfo() override { return versionInfo; }
    void FillInformationDocument(CDTMInformationDocumentImpl&) override {}
    _bstr_t GetInformationXML() override { return _bstr_t(u""); }
    void GetClassID(CLSID& classId) override { classId = CLSID_NULL; }
    void ConfigureLogger() override {}
    void InitializeDTM(CDeviceType&) override {}
    _bstr_t GetTag() override { return tag; }
    bool SetCommunication() override { return true; }
    bool PrepareToReleaseCommunication(bool& asynchronous) override
    {
        asynchronous = false;
        return true;
    }
    bool ReleaseCommunication() override { return true; }
    bool PrepareToRelease() override { return true; }
    bool PrepareToDelete() override { return true; }
    void EndThreads() noexcept override {}
    bool ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool& handled) override
    {
        handled = false;
        return false;
    }
    void FillParameterDocument(CDTMParameterDocumentImpl&) override {}
    bool SetParameters(CDTMParameterDocumentImpl&) override { return false; }
    void OnStatusEvent(LONG) override {}
    void PrepareFunctionsDocument(IXMLDOMDocument2Ptr, EOperationPhase) override {}
    void GetItem(const _bstr_t&, _variant_t&) override {}
    bool SetItem(const _bstr_t&, const _variant_t&) override { return false; }
    void OnChildParameterChanged(const _bstr_t&) override {}
    _bstr_t GetDeviceIdentificationInformation(CDeviceType&, const _bstr_t&) override { return _bstr_t(u""); }
};

} // namespace testsupport
