// Fixtures of the adapter tests: a minimal device-specific DTM (TestDtm, a
// CDTMBase with recording hooks), the COM object that holds it the way the
// coclass does (TestDtmObject: plain reference count, Terminate in its final
// release), and a test fixture that lives with the fake frame application:
// the DTM object is created, called and destroyed on the frame's thread.
//
// Process set-up (once per test process): the logger writes to a file at
// level 5, and a temporary registry carries the satellite library's channel
// dictionary class, which the DTM's frame relation creates.
#pragma once

#include "Dtm/Adapter/DTMBase.h"
#include "Dtm/Core/StringObject.h"
#include "Framework/BaseException.h"
#include "Platform/ObjIdl.h"
#include "support/DtmHost.h"
#include "support/FakeControl.h"
#include "support/FakeFrame.h"
#include "support/ProcessLog.h"
#include "support/SingleInterfaceObject.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace adaptertest
{
using IStreamPtr = _com_ptr_t<IStream>;

using testsupport::LogTail;
using testsupport::ReadFile;
using testsupport::SampleDocument;
using testsupport::SourcePath;
using testsupport::TakeUtf8;
using testsupport::Utf8;

// Registers or removes the channel dictionary class (the satellite library's
// DllRegisterServer / DllUnregisterServer).
HRESULT RegisterChannelDictionary(bool registered);

// The device-specific DTM of the tests: every hook records that it ran and
// answers what the test set. It is its own adapter's device-specific object
// (the interface is its first base, whole before the adapter is made).
class TestDtm : public IDeviceSpecificDtm, public CDTMBase
{
public:
    TestDtm() : CDTMBase(static_cast<IDeviceSpecificDtm&>(*this)) {}
    // A relation never terminated ends while the hooks' members are whole.
    ~TestDtm() override
    {
        if (HasDelegate())
            Terminate();
    }

    // Recorded hook calls ("SetLanguage:1031", "InitializeDTM:KR70", ...),
    // in order. Guarded: the hooks may run on other threads.
    std::vector<std::string> Calls() const;
    int CallCount(const std::string& prefix) const;
    // The frame relation (528 while there is none).
    CDTMBaseImpl& Impl() { return Delegate(u"TestDtm::Impl"); }

    // Answers of the hooks.
    bool supportDeviceType = true;
    bool setCommunicationResult = true;
    bool prepareAsynchronously = false;
    bool setParametersChanges = false;
    bool setParametersThrows = false;
    _bstr_t identificationDocument;
    // The sample (below tests/data/fdt) that fills the information document.
    std::string informationTemplate = "InformationDocument.xml";
    // Exported variables that FillParameterDocument puts into the
    // DTM's own parameter document.
    std::vector<std::u16string> exportedVariables;

    // The persistent objects registered by InitializeDTM, in stream
    // order: the tag (the device type's name) and one payload text.
    CStringObject tagObject;
    CStringObject payloadObject;

    // ---- hooks ----
    void ConfigureLogger() override;
    void SetLanguage(const _bstr_t& languageId) override;
    bool IsDeviceTypeSupported(CDeviceType& deviceType) override;
    void FillInformationDocument(CDTMInformationDocumentImpl& document) override;
    void GetClassID(CLSID& classId) override;
    void InitializeDTM(CDeviceType& deviceType) override;
    _bstr_t GetTag() override;
    bool SetCommunication() override;
    bool PrepareToReleaseCommunication(bool& asynchronous) override;
    bool PrepareToRelease() override;
    void FillParameterDocument(CDTMParameterDocumentImpl& document) override;
    bool SetParameters(CDTMParameterDocumentImpl& document) override;
    void OnStatusEvent(LONG eventId) override;
    void GetItem(const _bstr_t& name, _variant_t& value) override;
    bool SetItem(const _bstr_t& name, const _variant_t& value) override;
    void OnChildParameterChanged(const _bstr_t& text) override;
    _bstr_t GetDeviceIdentificationInformation(CDeviceType& deviceType, const _bstr_t& protocolId) override;
    // The hooks the tests leave as a DTM without them answers.
    _bstr_t GetVersionInfo() override { return _bstr_t(u""); }
    _bstr_t GetInformationXML() override { return _bstr_t(u""); }
    bool ReleaseCommunication() override { return true; }
    bool PrepareToDelete() override { return true; }
    void EndThreads() noexcept override {}
    bool ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool& handled) override
    {
        handled = false;
        return false;
    }
    void PrepareFunctionsDocument(IXMLDOMDocument2Ptr, EOperationPhase) override {}

    static constexpr GUID kClassId = MakeGuid("6B0C3E52-2D41-4C8A-9A55-7E61D0F3A001");

private:
    void Record(std::string call);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    bool m_registered = false;
};

// What the test learns about an object's end.
struct ObjectProbe
{
    std::atomic<bool> destroyed{false};
    // Run by the object's destructor, before the DTM is destroyed.
    std::function<void()> onDestroy;
};

// The DTM object as the coclass holds it. Lives on the thread that created
// it. With keepSelf the DTM keeps its self reference (as the product does),
// otherwise it gets none and the caller's release destroys it; the probe, if
// any, records the destruction. Null when initialization failed.
using TestDtmObject = testsupport::DtmHost<TestDtm>;
TestDtmObject* CreateTestDtmObject(bool keepSelf, std::shared_ptr<ObjectProbe> probe = nullptr);

// A test with the fake frame and one DTM object living on the frame thread.
class AdapterTest : public ::testing::Test
{
protected:
    explicit AdapterTest(std::u16string schemaPath = testsupport::DefaultSchemaPath());
    void SetUp() override;
    void TearDown() override;

    // Runs the work on the frame thread, as the frame's calls arrive.
    template <class F>
    auto OnFrame(F&& work)
    {
        return frame.Run(std::forward<F>(work));
    }
    TestDtm& Dtm() { return object->Object(); }
    DTMState State();

    // The set-up road, each step expected to succeed.
    void InitNewPersist();
    void Environment();
    void InitNewDeviceType();
    void Config(const std::string& userInformation = "UserInformation.xml");
    void SetCommunication();
    // Up -> NewCreated -> NewEnabled -> Running -> Configured.
    void BringToConfigured(const std::string& userInformation = "UserInformation.xml");

    // A call of the frame's container or events, in order ("IFdtContainer::LockDataSet", ...).
    std::vector<std::string> FrameCalls(const std::string& prefix);

    bool keepSelf = false;
    std::shared_ptr<ObjectProbe> probe = std::make_shared<ObjectProbe>();
    testsupport::FakeFrame frame;
    TestDtmObject* object = nullptr; // one reference, released on the frame thread by TearDown
};

// A probe for counted interface arguments: an IFdtContainer whose reference
// count (References) the test reads. Lives on any one thread.
class CountingContainer final : public testsupport::SingleInterfaceObject<IFdtContainer>
{
public:
    HRESULT SaveRequest(BSTR, VARIANT_BOOL* accepted) override;
    HRESULT LockDataSet(BSTR, VARIANT_BOOL* locked) override;
    HRESULT UnlockDataSet(BSTR, VARIANT_BOOL* unlocked) override;
    HRESULT GetXMLSchemaPath(BSTR* path) override;
};

// A probe for a counted communication: an IFdtCommunication that refuses
// every request and whose reference count (References) the test reads.
class CountingCommunication final : public testsupport::SingleInterfaceObject<IFdtCommunication>
{
public:
    HRESULT Abort(BSTR) override { return E_NOTIMPL; }
    HRESULT ConnectRequest(IFdtCommunicationEvents*, BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT DisconnectRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT TransactionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSupportedProtocols(BSTR*) override { return E_NOTIMPL; }
    HRESULT SequenceBegin(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceStart(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceEnd(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
};
} // namespace adaptertest
