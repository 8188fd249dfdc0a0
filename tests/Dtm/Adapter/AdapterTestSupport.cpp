/*
 * Provides the surroundings for tests of the DTM adapter: a process-wide environment, a DTM double
 * and a fixture that drives it. The double notes most calls as text in a list guarded by a mutex
 * and takes many of its answers from member variables, so a test can choose an outcome and then
 * look at the order of calls. The fixture creates the object through OnFrame and takes it step by
 * step to the configured state, with each step building on the one before. Tear-down releases the
 * object and then flushes the frame's thread.
 */
#include "AdapterTestSupport.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/ObjBase.h"
#include "support/ServerLibrary.h"
#include "support/TempRegistry.h"

namespace adaptertest
{
namespace
{
// The temporary registry has to exist before the channel dictionary is registered. Tear-down goes
// in reverse and drops it before the base class finishes.
class AdapterEnvironment : public testsupport::ProcessLogEnvironment
{
public:
    void SetUp() override
    {
        testsupport::ProcessLogEnvironment::SetUp();
        m_registry = std::make_unique<testsupport::TempRegistry>();
        ASSERT_EQ(S_OK, m_registry->SetUpResult());
        ASSERT_EQ(S_OK, RegisterChannelDictionary(true));
        // What the DTM library's module does at load.
        InstallDTMInformationDocumentFactory();
    }
    void TearDown() override
    {
        m_registry.reset();
        testsupport::ProcessLogEnvironment::TearDown();
    }

private:
    std::unique_ptr<testsupport::TempRegistry> m_registry;
};

// Initialising this variable registers the environment before main starts. GoogleTest owns the
// object from then on and deletes it, so it must not be deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new AdapterEnvironment);

const char* const kDeviceTypeDocument = "DeviceType.xml";
} // namespace

HRESULT RegisterChannelDictionary(bool registered)
{
    return testsupport::RegisterServerLibrary(KR70_SATELLITE_PATH, registered);
}

// ---- TestDtm ----

void TestDtm::Record(std::string call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
}

// Returns a copy made under the lock, so a caller can walk through it while other threads go on
// recording.
std::vector<std::string> TestDtm::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

// Searching backwards from position 0 matches only at the start of a call. Mind names that begin
// alike: after one PrepareToRelease and one PrepareToReleaseCommunication, the prefix
// "PrepareToRelease" counts 2, while "PrepareToReleaseCommunication" counts 1.
int TestDtm::CallCount(const std::string& prefix) const
{
    int count = 0;
    for (const std::string& call : Calls())
        count += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

void TestDtm::ConfigureLogger() { Record("ConfigureLogger"); }

void TestDtm::SetLanguage(const _bstr_t& languageId) { Record("SetLanguage:" + Utf8(languageId)); }

bool TestDtm::IsDeviceTypeSupported(CDeviceType& deviceType)
{
    Record("IsDeviceTypeSupported:" + Utf8(deviceType.GetVerInfo_Name()));
    return supportDeviceType;
}

void TestDtm::FillInformationDocument(CDTMInformationDocumentImpl& document)
{
    Record("FillInformationDocument");
    document.LoadTemplate(SampleDocument(informationTemplate));
}

void TestDtm::GetClassID(CLSID& classId) { classId = kClassId; }

void TestDtm::InitializeDTM(CDeviceType& deviceType)
{
    const _bstr_t name = deviceType.GetVerInfo_Name();
    Record("InitializeDTM:" + Utf8(name));
    // Later calls are recorded but change nothing more, so the two persistent objects and the
    // function are registered once and the tag keeps the name of the first device type.
    if (m_registered)
        return;
    m_registered = true;
    tagObject.SetValue(name);
    GetPersistenceManager()->RegisterPersistentObject(&tagObject);
    GetPersistenceManager()->RegisterPersistentObject(&payloadObject);
    // One user-interface function, as the product registers its controls.
    Documents().FunctionList().AddStandardFunction(3, ApplicationId_fdtOnlineParameterize, _bstr_t(u"KR70OnlineUI.UICtrl"),
                                              2, true);
}

_bstr_t TestDtm::GetTag()
{
    const _bstr_t tag = tagObject.WriteToXML();
    // An empty tag is replaced by the fixed text for an unavailable one, so callers do not get an
    // empty string from here.
    return tag.length() != 0 ? tag : _bstr_t(kTagNotAvailable);
}

bool TestDtm::SetCommunication()
{
    Record("SetCommunication");
    return setCommunicationResult;
}

bool TestDtm::PrepareToReleaseCommunication(bool& asynchronous)
{
    Record("PrepareToReleaseCommunication");
    // Only the way of release varies; the request itself is always accepted.
    asynchronous = prepareAsynchronously;
    return true;
}

bool TestDtm::PrepareToRelease()
{
    Record("PrepareToRelease");
    return true;
}

// Without names the document stays as it is. Otherwise one DtmVariable per name is placed in
// DtmVariables, inside ExportedVariables, below the device. The document must already contain a
// DtmDevice element.
void TestDtm::FillParameterDocument(CDTMParameterDocumentImpl& document)
{
    if (exportedVariables.empty())
        return;
    IXMLDOMDocument2Ptr dom = document.GetDocument();
    IXMLDOMNodePtr device = dom->selectSingleNode(_bstr_t(u"//DtmDevice"));
    const _bstr_t parameterSchema(u"x-schema:DTMParameterSchema.xml");
    const _bstr_t dataTypesSchema(u"x-schema:FDTDataTypesSchema.xml");
    // Type 1 is an element node. createNode is used because it takes a namespace, which
    // createElement does not; the outer element and the inner ones belong to different schemas.
    IXMLDOMNodePtr exported = dom->createNode(_variant_t(static_cast<LONG>(1)), _bstr_t(u"ExportedVariables"), parameterSchema);
    IXMLDOMNodePtr variables = dom->createNode(_variant_t(static_cast<LONG>(1)), _bstr_t(u"fdt:DtmVariables"), dataTypesSchema);
    CXMLUtilities::SetAttributeValue(variables, _bstr_t(u""), _bstr_t(u"name"), _variant_t(_bstr_t(u"DTM Variables")));
    for (const std::u16string& name : exportedVariables)
    {
        IXMLDOMNodePtr variable = dom->createNode(_variant_t(static_cast<LONG>(1)), _bstr_t(u"fdt:DtmVariable"), dataTypesSchema);
        CXMLUtilities::SetAttributeValue(variable, _bstr_t(u""), _bstr_t(u"name"), _variant_t(_bstr_t(name.c_str())));
        variables->appendChild(variable);
    }
    // The subtree is completed first and attached to the device last, so an exception while
    // building it leaves the device element unchanged.
    exported->appendChild(variables);
    device->appendChild(exported);
}

bool TestDtm::SetParameters(CDTMParameterDocumentImpl& document)
{
    // Recorded before the possible exception, so a refused attempt appears among the calls too.
    Record("SetParameters:" + Utf8(document.GetTag()));
    if (setParametersThrows)
        throw CBaseException(KR70_POSITION(u"TestDtm::SetParameters"), 524, _bstr_t(u"refused"));
    return setParametersChanges;
}

void TestDtm::OnStatusEvent(LONG eventId) { Record("OnStatusEvent:" + std::to_string(eventId)); }

// For a name other than these two, the value stays as the caller passed it in.
void TestDtm::GetItem(const _bstr_t& name, _variant_t& value)
{
    if (name == _bstr_t(u"CyclicTimeInterval"))
        value = _variant_t(static_cast<ULONG>(2500));
    else if (name == _bstr_t(u"Broken"))
        throw CBaseException(KR70_POSITION(u"TestDtm::GetItem"), 551, _bstr_t(u"Broken"));
}

bool TestDtm::SetItem(const _bstr_t& name, const _variant_t& value)
{
    // Recording comes first, so the rejected name "Unknown" is also found among the calls.
    Record("SetItem:" + Utf8(name));
    if (name == _bstr_t(u"PrintRequest"))
        return true;
    if (name == _bstr_t(u"Unknown"))
        throw CBaseException(KR70_POSITION(u"TestDtm::SetItem"), 524, _bstr_t(u""));
    return true;
}

void TestDtm::OnChildParameterChanged(const _bstr_t& text)
{
    Record("OnChildParameterChanged:" + Utf8(text));
}

_bstr_t TestDtm::GetDeviceIdentificationInformation(CDeviceType& /*deviceType*/, const _bstr_t& protocolId)
{
    Record("GetDeviceIdentificationInformation:" + Utf8(protocolId));
    return identificationDocument;
}

// ---- TestDtmObject ----

TestDtmObject* CreateTestDtmObject(bool keepSelf, std::shared_ptr<ObjectProbe> probe)
{
    std::function<void()> onDestroy;
    // The callback holds its own share of the probe, which keeps it alive until the object is
    // destroyed even if the test has let go of it. Without a probe the callback stays empty.
    if (probe)
        onDestroy = [probe] {
            if (probe->onDestroy)
                probe->onDestroy();
            // Set after the probe's own hook, so destroyed means that the hook has finished as
            // well.
            probe->destroyed = true;
        };
    return TestDtmObject::Create(nullptr, keepSelf, std::move(onDestroy));
}

// ---- AdapterTest ----

AdapterTest::AdapterTest(std::u16string schemaPath) : frame(std::move(schemaPath)) {}

void AdapterTest::SetUp()
{
    object = OnFrame([&] { return CreateTestDtmObject(keepSelf, probe); });
    ASSERT_NE(nullptr, object);
}

void AdapterTest::TearDown()
{
    // The pointer is null when creation failed. A test that releases the object itself must also
    // set it to null, or it would be released a second time here.
    if (object != nullptr)
        OnFrame([&] { object->Release(); });
    object = nullptr;
    // Lets a posted release message run before the frame goes.
    frame.Thread().Flush();
}

DTMState AdapterTest::State()
{
    return OnFrame([&] { return Dtm().Status().GetState(); });
}

void AdapterTest::InitNewPersist()
{
    ASSERT_EQ(S_OK, OnFrame([&] { return Dtm().Part<IPersistStreamInit>().InitNew(); }));
}

void AdapterTest::Environment()
{
    // Starts as false, so a call that never writes its result fails the check below.
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] {
        frame.Container()->AddRef(); // counted
        return Dtm()._Environment(_bstr_t(u"Node/PT-101"), frame.Container(), &result);
    });
    ASSERT_EQ(VARIANT_TRUE, result);
}

void AdapterTest::InitNewDeviceType()
{
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] { return Dtm()._InitNew(SampleDocument(kDeviceTypeDocument), &result); });
    ASSERT_EQ(VARIANT_TRUE, result);
}

void AdapterTest::Config(const std::string& userInformation)
{
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] { return Dtm()._Config(SampleDocument(userInformation), &result); });
    ASSERT_EQ(VARIANT_TRUE, result);
}

// The steps must keep this order. A failing ASSERT only leaves the helper it stands in, so the
// later steps still run, and the state check at the end covers the sequence as a whole.
void AdapterTest::BringToConfigured(const std::string& userInformation)
{
    InitNewPersist();
    Environment();
    InitNewDeviceType();
    Config(userInformation);
    ASSERT_EQ(DTMState_Configured, State());
}

// Gives the names of the matching calls in recorded order, without their arguments. The prefix
// matches as in CallCount, so longer names that begin alike are included.
std::vector<std::string> AdapterTest::FrameCalls(const std::string& prefix)
{
    std::vector<std::string> calls;
    for (const testsupport::RecordedCall& call : frame.Log().Calls())
    {
        if (call.method.rfind(prefix, 0) == 0)
            calls.push_back(call.method);
    }
    return calls;
}

// ---- CountingContainer ----

HRESULT CountingContainer::SaveRequest(BSTR, VARIANT_BOOL* accepted)
{
    *accepted = VARIANT_TRUE;
    return S_OK;
}

// Locking and unlocking are always granted and no lock state is kept, so an unlock without an
// earlier lock succeeds too.
HRESULT CountingContainer::LockDataSet(BSTR, VARIANT_BOOL* locked)
{
    *locked = VARIANT_TRUE;
    return S_OK;
}

HRESULT CountingContainer::UnlockDataSet(BSTR, VARIANT_BOOL* unlocked)
{
    *unlocked = VARIANT_TRUE;
    return S_OK;
}

// The caller receives its own BSTR and has to free it. The copy is needed because the temporary
// _bstr_t frees its string at the end of the statement.
HRESULT CountingContainer::GetXMLSchemaPath(BSTR* path)
{
    *path = _bstr_t(testsupport::DefaultSchemaPath().c_str()).copy();
    return S_OK;
}
} // namespace adaptertest
