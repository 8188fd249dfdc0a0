// Helpers of the topology and channel tests: the process log, the FDT
// schema cache of the test frame, the satellite library that carries the
// channel dictionary, and test doubles of the DTM's contracts as a channel
// object and the topology helpers see them.
#pragma once

#include "Dtm/IChannelHost.h"
#include "Framework/BaseException.h"
#include "Framework/Repository.h"
#include "Platform/AtlCom.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/FrameworkInterfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CChannel;
class IChannelCommunicationHandler;
class IChannelParameterHandler;

// The test side of a fake child DTM (ChannelTestSupport.cpp).
struct IChildProbe : IUnknown
{
    virtual std::string Document() = 0;
    virtual int SetCalls() = 0;
};
KR70_INTERFACE_ID(IChildProbe, "A7F1D2C3-4B5A-4E6F-8A9B-0C1D2E3F4A5B")

namespace channeltest
{
std::string SourcePath(const std::string& relative);
std::string ReadFile(const std::string& path);

inline std::string Utf8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

// Takes over a BSTR answered by a method.
inline std::string Take(BSTR text)
{
    return Utf8(_bstr_t(text, false));
}

// A sample document of tests/data/fdt as text.
_bstr_t SampleDocument(const std::string& name);

// What the process-wide logger (configured for the test process with a file
// at level 5) writes from the construction of this object on.
class LogTail
{
public:
    LogTail();
    std::string Text() const;
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    std::uintmax_t m_start;
};

// Fills the process-wide loader's schema cache from the test frame's FDT
// 1.2.1 schema folder for one test; empties it afterwards.
class SchemaCacheScope
{
public:
    SchemaCacheScope();
    ~SchemaCacheScope();
    SchemaCacheScope(const SchemaCacheScope&) = delete;
    SchemaCacheScope& operator=(const SchemaCacheScope&) = delete;
};

// The channel dictionary, created by class id as the DTM creates it. The
// test process registers the satellite library (through its
// DllRegisterServer) in a temporary registry once.
IFdtChannelCollectionPtr CreateChannelDictionary();

template <class Action>
CBaseException CatchBaseException(Action action)
{
    try
    {
        action();
    }
    catch (const CBaseException& caught)
    {
        return caught;
    }
    catch (...)
    {
        ADD_FAILURE() << "a different exception was thrown";
        return CBaseException();
    }
    ADD_FAILURE() << "no exception was thrown";
    return CBaseException();
}

// ---- Contract doubles ---------------------------------------------------------------------------

// IDTMStatus: every incoming and outgoing call is allowed unless refused here;
// a refusal throws 525 as the state machine does.
class FakeStatus : public IDTMStatus
{
public:
    std::set<LONG> refusedConditions;
    std::set<LONG> refusedOutgoing;
    _bstr_t tag{u"PT-101"};
    _bstr_t systemTag{u"/Project/PT-101"};

    void SetState(DTMState, bool, const _bstr_t&) override {}
    void SetDataSetState(LONG) override {}
    void SetIsCommunicating(bool) override {}
    DTMState GetState() override { return DTMState_Configured; }
    LONG GetDataSetState() override { return 0; }
    void VerifyCondition(DTMOutgoingCondition condition) override;
    void VerifyCondition(DTMCondition condition) override;
    bool IsBusy() override { return false; }
    void SetBusy(bool) override {}
    _bstr_t GetTag() override { return tag; }
    _bstr_t GetSystemTag() override { return systemTag; }
    _bstr_t GetVersionInfo() override { return u"1.0"; }
    bool IsPrivateDialogEnabled() override { return false; }
    void CanOpenPrivateDialog(bool) override {}
    bool IsFdt121() override { return true; }
    _bstr_t GetSystemGuiLabel() override { return u""; }
    void SetSystemGuiLabel(const _bstr_t&) override {}
    void SetIsModifiedInDevice(bool) override {}
    bool IsModifiedInDevice() override { return false; }
    _bstr_t GetLanguageId() override { return u"1033"; }
};

// IDTMNotification recording the save requests and error messages.
class FakeNotification : public IDTMNotification
{
public:
    int saveRequests = 0;
    std::vector<std::string> errors;

    void SignalParameterChanged() override {}
    bool SignalSaveRequest() override
    {
        ++saveRequests;
        return true;
    }
    void SignalFunctionChanged() override {}
    void SignalFunctionFinished(_bstr_t, bool) override {}
    void SingalApplicationClosed(_bstr_t) override {}
    void SignalPreparedToRelease() override {}
    void SignalScanResponse(_bstr_t, _bstr_t) override {}
    void SignalError(_bstr_t message) override { errors.push_back(Utf8(message)); }
    void SignalOnlineStateChanged(bool) override {}
    void SignalPreparedToReleaseCommunication() override {}
    void SignalProgress(_bstr_t, LONG, bool) override {}
    void SignalUploadFinished(_bstr_t, bool) override {}
    void SignalDownloadFinished(_bstr_t, bool) override {}
    void SignalPrint(LONG, bool) override {}
    bool SignalAuditTrailTransaction(bool) override { return true; }
    void SignalAuditTrailEvent(_bstr_t) override {}
    void SignalExplorerEvent1(_bstr_t, _bstr_t) override {}
    void SignalExplorerEvent2(_bstr_t, _bstr_t) override {}
    void SignalExplorerEvent3(_bstr_t, _bstr_t) override {}
};

// IContainerServices: other DTMs by system tag (counted), the frame's
// container, and a fixed list of linked system tags.
class FakeContainerServices : public IContainerServices
{
public:
    std::map<std::u16string, IUnknownPtr> dtms;
    int lookups = 0;
    int releases = 0;
    std::vector<_bstr_t> linkedSystemTags;
    IFdtContainerPtr container;

    bool OpenActiveXRequest(const _bstr_t&) override { return false; }
    bool CloseActiveXRequest(const _bstr_t&, bool) override { return false; }
    bool LockDataSet() override { return true; }
    bool UnlockDataSet() override { return true; }
    IUnknownPtr GetDTMForSystemTag(const _bstr_t& systemTag) override;
    bool ReleaseDTMForSystemTag(const _bstr_t&) override
    {
        ++releases;
        return true;
    }
    bool IsProtocolRequired(const _bstr_t&, const _bstr_t&) override { return false; }
    void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::vector<_bstr_t>& systemTags) override
    {
        systemTags.insert(systemTags.end(), linkedSystemTags.begin(), linkedSystemTags.end());
    }
    _bstr_t UserDialog(_bstr_t) override { return u""; }
    IFdtContainerPtr GetFdtContainer() override { return container; }
    void GetChildren(const _bstr_t&, std::vector<_bstr_t>&) override {}
    void DeleteChild(const _bstr_t&, const _bstr_t&) override {}
    _bstr_t CreateChild(const _bstr_t&, const _bstr_t&) override { return u""; }
};

// The persistence manager's data-set lock (counted calls) and repository.
class FakeDataSet : public IChannelDataSet
{
public:
    bool lockAnswer = true;
    int locks = 0;
    int unlocks = 0;
    CRepository repository;

    bool LockDataSet() override
    {
        ++locks;
        return lockAnswer;
    }
    void UnlockDataSet() override { ++unlocks; }
    IRepository& GetRepository() override { return repository; }
    // The stored value, or "<missing>".
    std::string Stored(const std::string& key);
};

// The DTM as a channel sees it.
class FakeDtm : public IChannelHost
{
public:
    FakeStatus status;
    FakeNotification notification;
    FakeContainerServices containerServices;
    FakeDataSet dataSet;

    IDTMStatus& GetDTMStatus() override { return status; }
    IDTMNotification& GetDTMNotification() override { return notification; }
    IContainerServices& GetDTMContainerServices() override { return containerServices; }
    IChannelDataSet& GetChannelDataSet() override { return dataSet; }
};

// A channel made as the DTM makes it (CComObject, one reference in the
// returned pointer), initialized with the fake DTM and the handlers.
_com_ptr_t<IChannelConfiguration> CreateChannel(LONG modes, IChannelHost* host,
                                                IChannelCommunicationHandler* communication = nullptr,
                                                IChannelParameterHandler* parameters = nullptr,
                                                void* context = nullptr, CChannel** object = nullptr);

// A HART process channel as the device model's export service configures
// it: id, HART protocol, the sample HART channel parameter document.
_com_ptr_t<IChannelConfiguration> CreateHartChannel(IChannelHost* host, CChannel** object = nullptr);

// ---- A child DTM -------------------------------------------------------------------------------
// A DTM of the frame's project with IDtmParameter. It keeps a parameter
// document and answers according to its behaviour.
enum class ChildBehaviour
{
    Accepts,        // SetParameters stores the document and answers VARIANT_TRUE
    Refuses,        // SetParameters answers VARIANT_FALSE
    KeepsOldAddress, // SetParameters answers VARIANT_TRUE but keeps its document
    FailsToSet,     // SetParameters answers E_FAIL
    FailsToGet,     // GetParameters answers E_FAIL (with a text of its own)
    AnswersGarbage, // GetParameters answers a text that is no XML
};

// A new child DTM (one reference for the caller). withParameter false: the
// child has no IDtmParameter.
IUnknownPtr CreateChildDtm(const std::string& document, ChildBehaviour behaviour, bool withParameter = true);
std::string ChildDocument(IUnknown* child);
int ChildSetCalls(IUnknown* child);

// A child's parameter document: master-slave device type and bus address.
std::string MasterSlaveChildDocument(const std::string& address, const std::string& tag = "IO-7");
} // namespace channeltest
