// Helpers of the topology and channel tests: the process log, the FDT
// schema cache of the test frame, the satellite library that carries the
// channel dictionary, and test doubles of the DTM's contracts as a channel
// object and the topology helpers see them.
#pragma once

#include "Dtm/Channels/IChannelHost.h"
#include "Framework/BaseException.h"
#include "Framework/Repository.h"
#include "Platform/AtlCom.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "support/Exceptions.h"
#include "support/DtmContractStubs.h"
#include "support/ProcessLog.h"
#include "support/SchemaCache.h"
#include "support/TestFiles.h"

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
using testsupport::CatchBaseException;
using testsupport::LogTail;
using testsupport::ReadFile;
using testsupport::SampleDocument;
using testsupport::SchemaCacheScope;
using testsupport::SourcePath;
using testsupport::Utf8;

// Takes over a BSTR answered by a method.
inline std::string Take(BSTR text) { return testsupport::TakeUtf8(text); }

// The channel dictionary, created by class id as the DTM creates it. The
// test process registers the satellite library (through its
// DllRegisterServer) in a temporary registry once.
IFdtChannelCollectionPtr CreateChannelDictionary();

// ---- Contract doubles ---------------------------------------------------------------------------

// IDTMStatus: every incoming and outgoing call is allowed unless refused here;
// a refusal throws 525 as the state machine does.
class FakeStatus : public testsupport::StubStatus
{
public:
    std::set<LONG> refusedConditions;
    std::set<LONG> refusedOutgoing;

    FakeStatus()
    {
        systemTag = u"/Project/PT-101";
        versionInfo = u"1.0";
        state = DTMState_Configured;
        fdt121 = true;
    }
    void SetState(DTMState, bool, const _bstr_t&) override {}
    void VerifyCondition(DTMOutgoingCondition condition) override;
    void VerifyCondition(DTMCondition condition) override;
};

// IDTMNotification recording the save requests and error messages.
class FakeNotification : public testsupport::InertNotification
{
public:
    int saveRequests = 0;
    std::vector<std::string> errors;

    bool SignalSaveRequest() override
    {
        ++saveRequests;
        return true;
    }
    void SignalError(_bstr_t message) override { errors.push_back(Utf8(message)); }
    bool SignalAuditTrailTransaction(bool) override { return true; }
};

// IContainerServices: other DTMs by system tag (counted), the frame's
// container, and a fixed list of linked system tags.
class FakeContainerServices : public testsupport::InertContainerServices
{
public:
    std::map<std::u16string, IUnknownPtr> dtms;
    int lookups = 0;
    int releases = 0;
    std::vector<_bstr_t> linkedSystemTags;
    IFdtContainerPtr container;

    bool LockDataSet() override { return true; }
    bool UnlockDataSet() override { return true; }
    IUnknownPtr GetDTMForSystemTag(const _bstr_t& systemTag) override;
    bool ReleaseDTMForSystemTag(const _bstr_t&) override
    {
        ++releases;
        return true;
    }
    void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::vector<_bstr_t>& systemTags) override
    {
        systemTags.insert(systemTags.end(), linkedSystemTags.begin(), linkedSystemTags.end());
    }
    IFdtContainerPtr GetFdtContainer() override { return container; }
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
