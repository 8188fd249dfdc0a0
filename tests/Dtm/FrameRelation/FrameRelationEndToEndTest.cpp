// The DTM base object against the fake frame, end to end: initialization,
// the environment (frame interfaces in the global interface table, schema
// folder), the FDT life cycle up to Online with an aborted connection, the
// FDT 1.2 and FDT 1.2.1 event forms, the FDT version, the channel dictionary
// and its self-registration, and termination with several DTM objects in
// one process.
#include "FrameRelationTestSupport.h"

#include "support/FakeCommunication.h"

#include "Dtm/Documents/FdtVersionExtenderBase.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Framework/GIT.h"
#include "Framework/LanguageSupport.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Paths.h"
#include "Framework/XMLLoaderImpl.h"
#include "Platform/Module.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using relationtest::CatchBaseException;
using relationtest::LogTail;
using relationtest::SampleDocument;
using relationtest::TestDtm;
using relationtest::Utf8;
using testsupport::FakeFrame;

namespace
{
// Kept as a plain string because the frame's log returns the recorded arguments in that form.
const std::u16string kSystemTag = u"SYS/KR70";
const _bstr_t kNoReason(u"");

// NewCreated -> ... -> CommunicationSet, as the FDT calls drive it; the
// environment call (and with it the FDT version) is made by the caller.
void WalkToCommunicationSet(TestDtm& dtm, testsupport::FakeCommunication& communication)
{
    // The caller must already have set NewCreated, as the transition table has no shortcuts. The
    // user document is handed over while Running, because Configured no longer accepts a
    // configuration, and the communication is set before the state that announces it.
    dtm.OnFrame([&](CDTMBaseImpl& impl) {
        impl.Status().SetState(DTMState_NewEnabled, false, kNoReason);
        impl.Status().SetState(DTMState_Running, false, kNoReason);
        impl.SetUserInfo(SampleDocument("UserInformation.xml"));
        impl.Status().SetState(DTMState_Configured, false, kNoReason);
        impl.FrameInterfaces().SetCommunication(communication.Communication());
        impl.Status().SetState(DTMState_CommunicationSet, false, kNoReason);
    });
}

// Connect and abort, on the thread of the communication provider.
void ConnectAndAbort(TestDtm& dtm, testsupport::ApartmentThread& provider)
{
    // The communication was stored on the frame's thread and is fetched here on another one. The
    // interface table hands out a pointer that is valid for the calling thread, so each thread
    // must ask for its own.
    provider.Run([&] {
        CDTMBaseImpl& impl = dtm.Impl();
        EXPECT_NE(impl.FrameInterfaces().GetFdtCommunication(), nullptr);
        impl.Status().SetState(DTMState_GoingOnline, false, kNoReason);
        impl.Status().SetState(DTMState_Online, false, kNoReason);
        // Falling back from Online to CommunicationSet with an error document is how an aborted
        // connection is expressed; the document is what an FDT 1.2.1 frame is later given as the
        // cause.
        impl.Status().SetState(DTMState_CommunicationSet, false, SampleDocument("CommunicationError.xml"));
    });
}
} // namespace

TEST(FrameRelationLifeCycle, Fdt12FrameFollowsTheDtmOnlineAndHearsOfTheAbortedConnection)
{
    FakeFrame frame(testsupport::Fdt12SchemaPath());
    testsupport::ApartmentThread provider("communication");
    testsupport::FakeCommunication communication(frame.Thread());
    // Opened before the inner block and read after it, so that entries made while the DTM is being
    // destroyed are included.
    LogTail log;
    {
        TestDtm dtm(frame);
        EXPECT_EQ(dtm.OnFrame([](CDTMBaseImpl& impl) { return impl.Status().IsFdt121(); }), false);
        dtm.OnFrame([](CDTMBaseImpl& impl) { impl.Status().SetState(DTMState_NewCreated, false, kNoReason); });
        dtm.Environment(_bstr_t(kSystemTag.c_str()));

        EXPECT_EQ(frame.Log().Count("IFdtContainer::GetXMLSchemaPath"), 1u);
        EXPECT_EQ(Utf8(dtm.OnFrame([](CDTMBaseImpl& impl) { return impl.GetXMLSchemaPath(); })),
                  testsupport::ToUtf8(testsupport::Fdt12SchemaPath()));
        EXPECT_NE(GetXMLLoader()->GetSchemaCache(), nullptr);

        // Opened before the walk starts, so that the control is there for the first state it will
        // be told about.
        const relationtest::HostedControlRef control =
            relationtest::HostedControl::Open(dtm, _bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke-1"));
        WalkToCommunicationSet(dtm, communication);
        ConnectAndAbort(dtm, provider);

        // The frame heard the two online-state changes, on its own thread.
        const auto reports = frame.Log().Calls("IDtmEvents::OnOnlineStateChanged");
        // GoingOnline is not reported to an FDT 1.2 frame. Online gives the first call and the
        // abort the second; -1 and 0 are the two values of a COM boolean.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].Text(0), kSystemTag);
        EXPECT_EQ(reports[0].Text(1), u"-1");
        EXPECT_EQ(reports[1].Text(1), u"0");
        // The states were changed on the provider's thread, yet the calls arrive on the frame's
        // own thread, where its objects live.
        EXPECT_EQ(reports[0].threadId, frame.ThreadId());
        EXPECT_EQ(reports[1].threadId, frame.ThreadId());
        // The fake frame does offer IDtmEvents2; it is the version, not a missing interface, that
        // keeps this event away.
        EXPECT_EQ(frame.Log().Count("IDtmEvents2::OnStateChanged"), 0u);

        // The control followed every state, the abort included.
        ASSERT_TRUE(control->WaitFor(1, 5));
        // NewEnabled and Running are also passed while the control is open but send no text, so
        // the list starts with Configured. The last entry reads Aborted although the state then is
        // CommunicationSet: the control has to tell an abort from an ordinary return.
        EXPECT_EQ(control->Texts(1), (std::vector<std::u16string>{
                                         u"<DTMInfo state='Configured' />", u"<DTMInfo state='CommunicationSet' />",
                                         u"<DTMInfo state='GoingOnline' />", u"<DTMInfo state='Online' />",
                                         u"<DTMInfo state='Aborted' />"}));
        EXPECT_EQ(control->Notifications().front().threadId, frame.ThreadId());

        // IDtm::ReleaseCommunication.
        dtm.OnFrame([&](CDTMBaseImpl& impl) {
            // Null takes back the communication alone. The event interfaces stay until
            // termination, because the DTM may still report to the frame while Configured.
            impl.FrameInterfaces().SetCommunication(nullptr);
            impl.Status().SetState(DTMState_Configured, false, kNoReason);
            EXPECT_EQ(impl.FrameInterfaces().GetFdtCommunication(), nullptr);
            EXPECT_NE(impl.FrameInterfaces().GetDtmEvents(), nullptr);
        });

        dtm.Terminate();
        // After Terminate the object can still be asked, and its getters answer null instead of
        // throwing. Code that runs late must therefore check the pointers.
        dtm.OnFrame([](CDTMBaseImpl& impl) {
            EXPECT_EQ(impl.Container().GetFdtContainer(), nullptr);
            EXPECT_EQ(impl.FrameInterfaces().GetDtmEvents(), nullptr);
            EXPECT_EQ(impl.FrameInterfaces().GetDtmEvents2(), nullptr);
            EXPECT_EQ(impl.FrameInterfaces().GetScanResponseEvents(), nullptr);
            EXPECT_EQ(impl.FrameInterfaces().GetDtmAuditTrailEvents(), nullptr);
            EXPECT_EQ(impl.GetChannelDictionary(), nullptr);
        });
    }
    // The explicit Terminate is followed by the destruction of the helper, and the two together
    // must not count as a second release.
    EXPECT_EQ(log.Count("Imbalance"), 0u);
    // The last DTM of the process took the schema cache with it.
    EXPECT_EQ(GetXMLLoader()->GetSchemaCache(), nullptr);
}

TEST(FrameRelationLifeCycle, Fdt121FrameReceivesStateTransitionDocuments)
{
    FakeFrame frame;
    testsupport::ApartmentThread provider("communication");
    testsupport::FakeCommunication communication(frame.Thread());
    TestDtm dtm(frame);
    dtm.OnFrame([](CDTMBaseImpl& impl) { impl.Status().SetState(DTMState_NewCreated, false, kNoReason); });
    // IDtm2::Environment2 with an FDT 1.2.1 version document.
    dtm.Environment(_bstr_t(kSystemTag.c_str()));
    // The version is set after the environment, which alone would leave the DTM on the FDT 1.2
    // event forms.
    dtm.OnFrame([](CDTMBaseImpl& impl) {
        impl.Status().SetFdtVersion(1);
        EXPECT_TRUE(impl.Status().IsFdt121());
    });
    WalkToCommunicationSet(dtm, communication);
    ConnectAndAbort(dtm, provider);

    EXPECT_EQ(frame.Log().Count("IDtmEvents::OnOnlineStateChanged"), 0u);
    const auto transitions = frame.Log().Calls("IDtmEvents2::OnStateChanged");
    // Three transitions against the two calls of an FDT 1.2 frame: GoingOnline, Online and the
    // fall back to CommunicationSet. The earlier steps of the walk are not sent in this form.
    ASSERT_EQ(transitions.size(), 3u);
    for (const auto& transition : transitions)
    {
        EXPECT_EQ(transition.Text(0), kSystemTag);
        EXPECT_EQ(transition.threadId, frame.ThreadId());
    }
    // The abort carries the frame's communication error.
    EXPECT_NE(transitions[2].Utf8(1).find("timeout"), std::string::npos) << transitions[2].Utf8(1);
    // An ordinary transition carries no error. Without this check, a text that turned up in all
    // documents would satisfy the line above.
    EXPECT_EQ(transitions[0].Utf8(1).find("timeout"), std::string::npos);
}

TEST(FrameRelationEnvironment, ContainerWithoutEventInterfacesIsAccepted)
{
    FakeFrame frame;
    // The interfaces are taken away before the DTM meets the frame, so each query for them fails
    // while the container itself works.
    for (const GUID& iid : {uuidof<IDtmEvents>(), uuidof<IDtmEvents2>(), uuidof<IDtmAuditTrailEvents>(),
                            uuidof<IDtmScanResponseEvents>()})
        frame.RemoveInterface(iid);
    TestDtm dtm(frame);
    dtm.Environment();
    testsupport::ApartmentThread worker("worker");
    // Asked from a thread that did not set the container. An interface the frame does not offer is
    // reported as null, not as an error, so senders can simply skip the event.
    worker.Run([&] {
        CDTMBaseImpl& impl = dtm.Impl();
        EXPECT_NE(impl.Container().GetFdtContainer(), nullptr);
        EXPECT_EQ(impl.FrameInterfaces().GetDtmEvents(), nullptr);
        EXPECT_EQ(impl.FrameInterfaces().GetDtmEvents2(), nullptr);
        EXPECT_EQ(impl.FrameInterfaces().GetDtmAuditTrailEvents(), nullptr);
        EXPECT_EQ(impl.FrameInterfaces().GetScanResponseEvents(), nullptr);
    });
}

TEST(FrameRelationEnvironment, MissingSchemaPathFailsWith527AndKeepsTheEventInterfaces)
{
    struct Case
    {
        const char* name;
        bool failCall;
    };
    // An empty path and a failing call come to the same error for the caller, since neither gives
    // a folder to load schemas from.
    for (const Case& c : {Case{"empty path", false}, Case{"failing call", true}})
    {
        SCOPED_TRACE(c.name);
        FakeFrame frame;
        if (c.failCall)
            frame.Log().AnswerFailure("IFdtContainer::GetXMLSchemaPath", E_FAIL);
        else
            frame.Log().SetText("IFdtContainer::GetXMLSchemaPath", u"");
        TestDtm dtm(frame);
        const CBaseException failure = CatchBaseException([&] { dtm.Environment(); });
        EXPECT_EQ(failure.GetErrorCode(), 527);
        EXPECT_NE(Utf8(failure.GetPosition()).find("CDTMBaseImpl::SetContainer"), std::string::npos);
        // The failure comes after the container and its event interfaces have been stored, and
        // they are not rolled back. A caller that catches 527 is left with a relation that can
        // talk to the frame but has no schema folder.
        dtm.OnFrame([](CDTMBaseImpl& impl) {
            EXPECT_NE(impl.FrameInterfaces().GetDtmEvents(), nullptr);
            EXPECT_NE(impl.Container().GetFdtContainer(), nullptr);
            EXPECT_EQ(Utf8(impl.GetXMLSchemaPath()), "");
        });
    }
}

TEST(FrameRelationEnvironment, SettingTheContainerAgainReplacesItsCookiesButNeverTheCommunication)
{
    FakeFrame frame;
    testsupport::FakeCommunication communication(frame.Thread());
    TestDtm dtm(frame);
    // Taken after the DTM is initialized, so that the differences below count what the environment
    // and the communication register.
    const LONG before = GetGIT().GetRegistrationCount();
    dtm.Environment();
    const LONG withContainer = GetGIT().GetRegistrationCount();
    EXPECT_EQ(withContainer - before, 5); // container, IDtmEvents, IDtmEvents2, audit trail, scan response
    dtm.OnFrame([&](CDTMBaseImpl& impl) { impl.FrameInterfaces().SetCommunication(communication.Communication()); });
    dtm.Environment();
    // With n registrations before, the count goes to n + 5, then n + 6 with the communication, and
    // stays at n + 6 here: the second environment has revoked the five old cookies while adding
    // five new ones. A leak would show as n + 11.
    EXPECT_EQ(GetGIT().GetRegistrationCount(), withContainer + 1);
    dtm.OnFrame([](CDTMBaseImpl& impl) {
        // A null container drops the five cookies that came with it. The communication was set by
        // another call and has its own lifetime, which leaves n + 1.
        impl.SetContainer(nullptr);
        EXPECT_EQ(impl.Container().GetFdtContainer(), nullptr);
        EXPECT_EQ(impl.FrameInterfaces().GetDtmEvents(), nullptr);
        EXPECT_NE(impl.FrameInterfaces().GetFdtCommunication(), nullptr);
    });
    EXPECT_EQ(GetGIT().GetRegistrationCount(), before + 1);
    dtm.Terminate();
    // The frame's interfaces outlive the relation: Terminate revokes the
    // communication as well (after it no IDtm::ReleaseCommunication is
    // accepted), so that nothing stays registered for an ended relation.
    EXPECT_EQ(GetGIT().GetRegistrationCount(), before);
    dtm.OnFrame([](CDTMBaseImpl& impl) { EXPECT_EQ(impl.FrameInterfaces().GetFdtCommunication(), nullptr); });
}

TEST(FrameRelationFdtVersion, SelectsTheExtenderOfTheFramesVersion)
{
    FakeFrame frame;
    TestDtm dtm(frame);
    dtm.OnFrame([](CDTMBaseImpl& impl) {
        ASSERT_NE(impl.Status().FdtVersionExtender(), nullptr);
        // Version 0 stands for FDT 1.2 and is in force before any version document arrives.
        EXPECT_EQ(impl.Status().FdtVersionExtender()->GetFdtVersion(), 0);

        LogTail log;
        impl.Status().SetFdtVersion(1);
        CFdtVersionExtenderBase* fdt121 = impl.Status().FdtVersionExtender();
        // Setting the same version again must keep the extender: a replacement would leave
        // pointers taken earlier dangling, and the log line would appear twice.
        impl.Status().SetFdtVersion(1);
        EXPECT_EQ(impl.Status().FdtVersionExtender(), fdt121);
        EXPECT_TRUE(impl.Status().IsFdt121());
        EXPECT_EQ(log.Count("Running in Fdt 1.2.1"), 1u);

        // A number that is not known falls back to FDT 1.2 and replaces the 1.2.1 extender. The
        // pointer taken above must not be used from here on.
        impl.Status().SetFdtVersion(7);
        EXPECT_FALSE(impl.Status().IsFdt121());
        EXPECT_EQ(impl.Status().FdtVersionExtender()->GetFdtVersion(), 0);
        EXPECT_EQ(log.Count("Unknown Fdt Version, fall back to 1.2"), 1u);
        // The line break is part of the search; without it the text would also match the earlier
        // "Running in Fdt 1.2.1" line and the count would be 2.
        EXPECT_EQ(log.Count("Running in Fdt 1.2\n"), 1u);
    });
}

namespace
{
// Adds the channel to the relation's dictionary as the DTM object's channels part does.
void AddToDictionary(CDTMBaseImpl& impl, const WCHAR* id, IUnknown* channel)
{
    // The relation hands out the frame's view of the collection. Adding needs the other interface
    // of the same object, which this conversion queries for.
    IChannelDictionaryPtr dictionary(impl.GetChannelDictionary());
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->Add(_bstr_t(id), channel), S_OK);
}
} // namespace

TEST(FrameRelationChannels, ChannelsAreKeptFoundByNameAndGoneOnceRemoved)
{
    FakeFrame frame;
    TestDtm dtm(frame);
    dtm.OnFrame([&dtm](CDTMBaseImpl& impl) {
        relationtest::FakeChannel* configurable = nullptr;
        relationtest::FakeChannel* plain = nullptr;
        IUnknownPtr first = relationtest::FakeChannel::Create(true, &configurable);
        IUnknownPtr second = relationtest::FakeChannel::Create(false, &plain);
        AddToDictionary(impl, u"PV_Id", first);
        AddToDictionary(impl, u"SV_Id", second);

        IFdtChannelCollectionPtr dictionary = impl.GetChannelDictionary();
        ASSERT_NE(dictionary, nullptr);
        LONG count = 0;
        ASSERT_EQ(dictionary->Count(&count), S_OK);
        EXPECT_EQ(count, 2);
        IFdtChannelPtr found = dtm.Channels().FindChannelByName(_bstr_t(u"SV_Id"));
        // COM guarantees a stable pointer for IUnknown alone, so both sides are compared as
        // IUnknown to decide whether they are the same object.
        EXPECT_EQ(IUnknownPtr(found), second);

        IChannelDictionaryPtr(dictionary)->RemoveAll();
        ASSERT_EQ(dictionary->Count(&count), S_OK);
        EXPECT_EQ(count, 0);
        // Once removed, a name that used to be found throws 582; the lookup does not answer with a
        // null channel.
        EXPECT_EQ(CatchBaseException([&] { dtm.Channels().FindChannelByName(_bstr_t(u"PV_Id")); }).GetErrorCode(), 582);
    });
}

// The frame may still hold the channel collection it was given: termination
// lets go of the DTM's reference without emptying the collection under it.
TEST(FrameRelationChannels, TerminationReleasesTheDictionaryWithoutEmptyingIt)
{
    FakeFrame frame;
    TestDtm dtm(frame);
    IFdtChannelCollectionPtr held;
    dtm.OnFrame([&](CDTMBaseImpl& impl) {
        relationtest::FakeChannel* first = nullptr;
        relationtest::FakeChannel* second = nullptr;
        AddToDictionary(impl, u"PV_Id", relationtest::FakeChannel::Create(true, &first));
        AddToDictionary(impl, u"SV_Id", relationtest::FakeChannel::Create(false, &second));
        // A second reference, standing for the one a frame keeps. It has to outlast Terminate for
        // the check below to have something to look at.
        held = impl.GetChannelDictionary();
    });
    dtm.Terminate();
    dtm.OnFrame([&](CDTMBaseImpl& impl) {
        // The relation has let go of its reference, but the two channels are still in the
        // collection. RemoveAll during termination would have given 0.
        EXPECT_EQ(impl.GetChannelDictionary(), nullptr);
        LONG count = 0;
        ASSERT_EQ(held->Count(&count), S_OK);
        EXPECT_EQ(count, 2);
        held = nullptr; // released on the frame's thread, where it was created
    });
}

// ---- Self-registration of the satellite libraries ----

namespace
{
// What the fake loader is to do with a library. NotLoadable comes first and so has the value 0,
// which is also what the map below yields for a file name nobody has entered.
enum class LoadOutcome
{
    NotLoadable,
    Registers, // the real satellite's DllRegisterServer
    Succeeds,  // S_OK without registering anything
    Fails,     // DllRegisterServer answers E_FAIL
};

// The loader is installed as a plain function pointer and cannot capture anything, so the test and
// the loader share their data through this map and the list of paths.
std::map<std::string, LoadOutcome>& Outcomes()
{
    static std::map<std::string, LoadOutcome> outcomes;
    return outcomes;
}

// Records the full paths in the order of loading. The list lives as long as the process, so each
// case has to clear it.
std::vector<std::string>& LoadedPaths()
{
    static std::vector<std::string> paths;
    return paths;
}

// Stands in for loading a library and calling its registration. The return value says whether the
// library could be loaded; the result is written only if it could, so the caller must not read it
// after false.
bool FakeLoader(const _bstr_t& path, HRESULT& result)
{
    const std::string text = Utf8(path);
    LoadedPaths().push_back(text);
    // Keeps what follows the last backslash: a path ending in "\fluxBRIDGESatellite_01.dll" gives
    // that file name. Without a backslash the search yields npos, adding 1 wraps to 0, and the
    // whole text is used.
    const std::string file = text.substr(text.find_last_of('\\') + 1);
    switch (Outcomes()[file])
    {
    case LoadOutcome::NotLoadable:
        return false;
    case LoadOutcome::Registers:
        result = relationtest::RegisterSatelliteLibrary();
        return true;
    case LoadOutcome::Succeeds:
        result = S_OK;
        return true;
    case LoadOutcome::Fails:
        result = E_FAIL;
        return true;
    }
    // Reached if the value is none of the enumerators; the library then counts as not loadable.
    return false;
}
} // namespace

// Initialize needs the channel dictionary class. If it is not registered, the satellites next to
// the module are loaded and registered in a fixed order, and the first failure ends the attempt
// with 534.
TEST(FrameRelationSelfRegistration, RegistersTheSatellitesOnlyWhenTheDictionaryClassIsMissing)
{
    struct Case
    {
        const char* name;
        bool classRegistered;
        bool withModule;
        bool fakeLoader;
        LoadOutcome first;
        LoadOutcome second;
        // Tells how far the attempt got: 0 means no library was tried, 1 that the first one
        // stopped it, 2 that the second was reached.
        size_t expectedLoads;
        WORD expectedCode; // 0: Initialize succeeds
        const char* expectedDescription;
    };
    // In the first row both libraries would fail, yet Initialize succeeds because they are not
    // touched. Without a module there is no folder to look in, so nothing is loaded and the error
    // names the class. Where both work, the first library does the real registration and the
    // second merely answers S_OK.
    const Case cases[] = {
        {"class registered", true, true, true, LoadOutcome::Fails, LoadOutcome::Fails, 0, 0, ""},
        {"no module handle", false, false, true, LoadOutcome::Registers, LoadOutcome::Succeeds, 0, 534,
         "CChannelDictionary"},
        {"both satellites register", false, true, true, LoadOutcome::Registers, LoadOutcome::Succeeds, 2, 0, ""},
        {"first fails to register", false, true, true, LoadOutcome::Fails, LoadOutcome::Succeeds, 1, 534, ""},
        {"first not loadable", false, true, true, LoadOutcome::NotLoadable, LoadOutcome::Succeeds, 1, 534, ""},
        {"second not loadable", false, true, true, LoadOutcome::Registers, LoadOutcome::NotLoadable, 2, 534, ""},
        {"no library loader", false, true, false, LoadOutcome::Registers, LoadOutcome::Succeeds, 0, 534, ""},
    };
    FakeFrame frame;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A registry of its own: the channel dictionary class is unknown there.
        std::unique_ptr<testsupport::TempRegistry> empty;
        // The empty registry hides the class for this row. The pointer stays null in the row that
        // needs the class to be found.
        if (!c.classRegistered)
            empty = std::make_unique<testsupport::TempRegistry>();
        Outcomes()["fluxBRIDGESatellite_01.dll"] = c.first;
        Outcomes()["fluxBRIDGESatellite_02.dll"] = c.second;
        LoadedPaths().clear();
        // The loader is shared by the process, so the previous one is kept and put back below.
        // Passing null leaves the relation without a loader, which the last row needs.
        const CDTMBaseImpl::SatelliteLoader previous =
            CDTMBaseImpl::SetSatelliteLoader(c.fakeLoader ? &FakeLoader : nullptr);

        // Declared outside the call to the frame, so that it outlives the base object that is
        // given its address.
        relationtest::FakeCallback callback;
        const HMODULE module = c.withModule ? GetModuleHandleW(nullptr) : nullptr;
        CBaseException failure;
        bool dictionaryCreated = false;
        // The whole relation is built, used and destroyed within this one call, so that the COM
        // objects it creates stay on the frame's thread.
        frame.Run([&] {
            CFrameInterfaces interfaces;
            CFrameSignals signals(interfaces);
            CFrameStatus status(signals);
            CFrameContainer container(interfaces);
            CUIManager controls;
            CPersistenceManager persistence;
            CDtmDocuments documents;
            COnlineStateObserver onlineState;
            CDTMBaseImpl impl(interfaces, status, signals, container, controls, persistence, documents, onlineState);
            try
            {
                // The error is caught here and copied out, because the steps after it must run
                // even if Initialize has failed.
                impl.Initialize(&callback, module, nullptr);
            }
            catch (const CBaseException& caught)
            {
                failure = caught;
            }
            // Read before Terminate, which drops the dictionary and would make the check fail for
            // the good rows too.
            dictionaryCreated = impl.GetChannelDictionary() != nullptr;
            impl.GetUIManager()->Close();
            impl.Terminate();
        });
        // Loader and registry are put back before the first check, so that a failing ASSERT cannot
        // leave them changed for later tests.
        CDTMBaseImpl::SetSatelliteLoader(previous);
        empty.reset();
        ASSERT_EQ(relationtest::ProcessRegistry().Reload(), S_OK);

        EXPECT_EQ(LoadedPaths().size(), c.expectedLoads);
        // The folder ends with its separator, as the file names are appended directly.
        const std::string folder = Utf8(GetModuleFolder(GetModuleHandleW(nullptr)));
        if (!LoadedPaths().empty())
        {
            EXPECT_EQ(LoadedPaths()[0], folder + "fluxBRIDGESatellite_01.dll");
        }
        if (LoadedPaths().size() > 1)
        {
            EXPECT_EQ(LoadedPaths()[1], folder + "fluxBRIDGESatellite_02.dll");
        }
        if (c.expectedCode == 0)
        {
            // A default-constructed exception is not set, so this holds exactly when nothing was
            // caught.
            EXPECT_FALSE(failure.IsSet()) << Utf8(failure.GetDescription());
            EXPECT_TRUE(dictionaryCreated);
        }
        else
        {
            EXPECT_EQ(failure.GetErrorCode(), c.expectedCode);
            EXPECT_EQ(Utf8(failure.GetDescription()), c.expectedDescription);
            // A failed initialization must not leave a dictionary behind that a caller could take
            // for a working one.
            EXPECT_FALSE(dictionaryCreated);
        }
    }
}

// ---- Termination ----

TEST(FrameRelationTermination, TerminatingOneOfTwoDtmsKeepsTheSharedSchemaCacheAndTexts)
{
    FakeFrame frame;
    const _bstr_t key(u"RELATION_TEST_TEXT");
    const _bstr_t document = SampleDocument("AuditTrailFunctionEvent.xml");
    {
        TestDtm first(frame);
        TestDtm second(frame);
        first.Environment(_bstr_t(u"SYS/FIRST"));
        second.Environment(_bstr_t(u"SYS/SECOND"));
        // Texts and schema cache belong to the process and not to one DTM, so both DTMs see the
        // text set here.
        GetLanguageSupport()->SetText(key, _bstr_t(u"Relation text"));

        LogTail log;
        first.Terminate();
        // A second release of the same object must not count for the other one.
        first.Terminate();
        // The object remembers that it has been released: the second call is logged but does not
        // lower the count. Otherwise the count would reach 0 and take the schemas from the other
        // DTM.
        EXPECT_EQ(log.Count("Imbalance between Initialize and Terminate detected!"), 1u);

        EXPECT_NE(GetXMLLoader()->GetSchemaCache(), nullptr);
        EXPECT_TRUE(GetXMLLoader()->IsValid(_bstr_t(u"test"), document, true));
        EXPECT_EQ(Utf8(GetText(key)), "Relation text");
        // The other DTM still validates what it sends.
        second.OnFrame([&](CDTMBaseImpl& impl) { impl.Signals().SignalAuditTrailEvent(document); });
        // The document is validated before it is sent, so the call arrives only if the cache
        // survived the first DTM.
        EXPECT_EQ(frame.Log().Count("IDtmAuditTrailEvents::OnAuditTrailEvent"), 1u);

        // Now the last initialized DTM goes. The log count stays at 1, since this release is in
        // order, and the shared data is dropped.
        second.Terminate();
        EXPECT_EQ(log.Count("Imbalance between Initialize and Terminate detected!"), 1u);
        EXPECT_EQ(GetXMLLoader()->GetSchemaCache(), nullptr);
        // A key without a text is answered with the key itself behind "##", so this shows that the
        // texts are gone.
        EXPECT_EQ(Utf8(GetText(key)), "##RELATION_TEST_TEXT");
    }
}

namespace
{
// What the last-instance observer runs (once; on the terminating DTM's thread).
std::function<void()> g_onLastInstance;
// Has the plain function signature the observer hook requires. The stored function is taken out
// before it is called, so a further last-instance event during or after the call finds nothing to
// run.
void RunOnLastInstance()
{
    if (g_onLastInstance)
        std::exchange(g_onLastInstance, nullptr)();
}
} // namespace

TEST(FrameRelationTermination, ADtmInitializedWhileTheLastOneTerminatesKeepsTheSchemaCacheAndTexts)
{
    // The last DTM's count has reached 0; before it sets the schemas and
    // texts aside, a DTM of another frame is initialized and given its
    // container. That DTM must still validate what it sends.
    FakeFrame lastFrame;
    // The new DTM needs a frame with a thread of its own, since the thread of the first frame is
    // still inside Terminate when the observer runs.
    FakeFrame nextFrame;
    const _bstr_t key(u"RELATION_GAP_TEXT");
    const _bstr_t document = SampleDocument("AuditTrailFunctionEvent.xml");
    std::unique_ptr<TestDtm> last = std::make_unique<TestDtm>(lastFrame);
    last->Environment(_bstr_t(u"SYS/LAST"));
    GetLanguageSupport()->SetText(key, _bstr_t(u"Gap text"));

    std::unique_ptr<TestDtm> next;
    g_onLastInstance = [&] {
        // Proves that the gap is really hit: the terminating DTM is no longer counted and the new
        // one is not yet.
        EXPECT_EQ(CDTMBaseImpl::GetInitializedInstanceCount(), 0);
        next = std::make_unique<TestDtm>(nextFrame);
        next->Environment(_bstr_t(u"SYS/NEXT"));
    };
    // Installed just before the termination under test and taken out right after it, so that the
    // later Terminate of the new DTM runs without it.
    const CDTMBaseImpl::LastInstanceObserver before = CDTMBaseImpl::SetLastInstanceObserver(&RunOnLastInstance);
    last->Terminate();
    CDTMBaseImpl::SetLastInstanceObserver(before);
    ASSERT_NE(next, nullptr) << "the observer ran";

    // The terminating DTM has to look at the count again before it clears anything. Acting on the
    // 0 it saw earlier would take away the schemas the new DTM has just been given.
    EXPECT_NE(GetXMLLoader()->GetSchemaCache(), nullptr);
    EXPECT_EQ(Utf8(GetText(key)), "Gap text");
    LogTail log;
    next->OnFrame([&](CDTMBaseImpl& impl) { impl.Signals().SignalAuditTrailEvent(document); });
    EXPECT_EQ(nextFrame.Log().Count("IDtmAuditTrailEvents::OnAuditTrailEvent"), 1u);
    // Sending without schemas would leave this entry in the log, so the event count above is
    // backed by the absence of the message.
    EXPECT_EQ(log.Count("Schema cache is not available yet!"), 0u);

    next->Terminate();
    // The clean-up was left to the new DTM, not lost: its own termination finds no other DTM and
    // clears both.
    EXPECT_EQ(GetXMLLoader()->GetSchemaCache(), nullptr);
    EXPECT_EQ(Utf8(GetText(key)), "##RELATION_GAP_TEXT");
    next.reset();
    last.reset();
}

TEST(FrameRelationTermination, TerminateWithoutInitializeTakesNothingFromTheLivingDtm)
{
    FakeFrame frame;
    TestDtm living(frame);
    living.Environment();
    LogTail log;
    frame.Run([] {
        CFrameInterfaces interfaces;
        CFrameSignals signals(interfaces);
        CFrameStatus status(signals);
        CFrameContainer container(interfaces);
        CUIManager controls;
        CPersistenceManager persistence;
        CDtmDocuments documents;
        COnlineStateObserver onlineState;
        // Put together like a real relation but not initialized, so it has not been counted.
        CDTMBaseImpl stray(interfaces, status, signals, container, controls, persistence, documents, onlineState);
        // Is logged as an imbalance and must leave the count alone. With one living DTM a
        // decrement would give 0 and clear the schema cache under it.
        stray.Terminate();
    });
    EXPECT_EQ(log.Count("Imbalance between Initialize and Terminate detected!"), 1u);
    EXPECT_NE(GetXMLLoader()->GetSchemaCache(), nullptr);

    // The count was still 1, so this release is regular: no second log entry, and the cache goes
    // with the last DTM.
    living.Terminate();
    EXPECT_EQ(log.Count("Imbalance between Initialize and Terminate detected!"), 1u);
    EXPECT_EQ(GetXMLLoader()->GetSchemaCache(), nullptr);
}

TEST(FrameRelationTermination, ReportsOtherDtmsThatWereNotReleased)
{
    FakeFrame frame;
    TestDtm dtm(frame);
    LogTail log;
    // Raises the process-wide number of lookups without a release to match. Terminating the last
    // DTM is the moment when such a remainder is reported.
    CDTMBaseImpl::CountDTMLookup();
    dtm.Terminate();
    // Gives the lookup back after the report, so that the shared count is 0 again for the tests
    // that follow.
    CDTMBaseImpl::CountDTMRelease();
    EXPECT_EQ(log.Count("Imbalance between GetDTMForSystemTag and ReleaseDTMForSystemTag detected!"), 1u);
    EXPECT_EQ(CDTMBaseImpl::GetDTMLookupCount(), 0);
}
