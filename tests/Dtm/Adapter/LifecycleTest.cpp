// The DTM object's life against the fake frame: set-up, the release order
// with the release message on the frame's message loop, the self reference,
// calls after the release, and creation failures.
#include "AdapterTestSupport.h"

#include "Dtm/Channels/Channel.h"
#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/XMLLoaderImpl.h"
#include "support/FakeCommunication.h"

#include <gtest/gtest.h>

#include <functional>

using namespace adaptertest;

namespace
{
class ReleaseTest : public AdapterTest
{
protected:
    ReleaseTest() { keepSelf = true; }

    VARIANT_BOOL Call(HRESULT (CDTMBase::*method)(VARIANT_BOOL*))
    {
        VARIANT_BOOL result = 7;
        EXPECT_EQ(S_OK, OnFrame([&] { return (Dtm().*method)(&result); }));
        return result;
    }

    // The frame releases its own reference; the object then lives on its
    // self reference alone.
    void FrameReleasesItsReference()
    {
        OnFrame([&] { object->Release(); });
        object = nullptr;
    }
};
} // namespace

TEST_F(ReleaseTest, FullRoadFromSetUpToTheFinalReleaseRunsInTheFrameOrder)
{
    testsupport::FakeCommunication communication(frame.Thread());
    probe->onDestroy = [&] {
        // The frame heard of the release before the object went.
        EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnPreparedToRelease"));
    };

    InitNewPersist();
    EXPECT_EQ(DTMState_NewCreated, State());
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] {
        frame.Container()->AddRef();
        return Dtm()._Environment2(_bstr_t(u"Node/PT-101"), frame.Container(), SampleDocument("FdtVersion.xml"),
                                   &result);
    });
    ASSERT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(DTMState_NewEnabled, State());
    EXPECT_TRUE(OnFrame([&] { return Dtm().Status().IsFdt121(); }));
    EXPECT_EQ("Node/PT-101", Utf8(OnFrame([&] { return Dtm().Status().GetSystemTag(); })));

    InitNewDeviceType();
    EXPECT_EQ(DTMState_Running, State());
    Config();
    EXPECT_EQ(DTMState_Configured, State());

    OnFrame([&] {
        communication.Communication()->AddRef();
        return Dtm()._SetCommunication(communication.Communication(), &result);
    });
    ASSERT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(DTMState_CommunicationSet, State());
    EXPECT_TRUE(OnFrame([&] { return Dtm().FrameInterfaces().GetFdtCommunication() != nullptr; }));

    // Refused while communication is set: the worker keeps running.
    EXPECT_EQ(VARIANT_FALSE, Call(&CDTMBase::_PrepareToRelease));
    EXPECT_EQ(0, Dtm().CallCount("PrepareToRelease"));

    // The base's own hook prepares synchronously: the frame hears of it
    // before the call returns.
    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToReleaseCommunication));
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication"));
    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_ReleaseCommunication));
    EXPECT_EQ(DTMState_Configured, State());
    EXPECT_FALSE(OnFrame([&] { return Dtm().FrameInterfaces().GetFdtCommunication() != nullptr; }));

    // PrepareToRelease and the frame's own release in one go on the frame
    // thread: the release message cannot run before both are done.
    frame.Log().Clear();
    OnFrame([&] {
        VARIANT_BOOL released = VARIANT_FALSE;
        EXPECT_EQ(S_OK, Dtm()._PrepareToRelease(&released));
        EXPECT_EQ(VARIANT_TRUE, released);
        EXPECT_EQ(DTMState_Zombie, Dtm().Status().GetState());
        EXPECT_EQ(0u, frame.Log().Count("IDtmEvents::OnPreparedToRelease"));
        object->Release();
    });
    object = nullptr;
    // The dirty data set was offered for saving under a lock of its own
    // (this frame does not save, so the last unlock asks once more).
    const std::vector<std::string> containerCalls = FrameCalls("IFdtContainer::");
    ASSERT_GE(containerCalls.size(), 3u);
    EXPECT_EQ("IFdtContainer::LockDataSet", containerCalls.front());
    EXPECT_EQ("IFdtContainer::UnlockDataSet", containerCalls.back());
    for (std::size_t index = 1; index + 1 < containerCalls.size(); ++index)
        EXPECT_EQ("IFdtContainer::SaveRequest", containerCalls[index]);

    frame.Thread().Flush(); // the frame's message loop serves 0x8063
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnPreparedToRelease"));
    EXPECT_TRUE(probe->destroyed);
}

TEST_F(ReleaseTest, ObjectLivesOnItsSelfReferenceUntilTheReleaseMessageIsServed)
{
    InitNewPersist();
    Environment();
    EXPECT_EQ(DTMState_NewEnabled, State());

    OnFrame([&] {
        VARIANT_BOOL released = VARIANT_FALSE;
        Dtm()._PrepareToRelease(&released);
        EXPECT_EQ(VARIANT_TRUE, released);
        object->Release();
        // Nothing has been served yet: the object still lives.
        EXPECT_FALSE(probe->destroyed);
    });
    object = nullptr;
    // NewEnabled: no save request.
    EXPECT_EQ(0u, frame.Log().Count("IFdtContainer::SaveRequest"));
    frame.Thread().Flush();
    EXPECT_TRUE(probe->destroyed);
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnPreparedToRelease"));
}

TEST_F(ReleaseTest, FrameThatKeepsItsReferenceCanStillCallAfterTheRelease)
{
    BringToConfigured();
    testsupport::FakeControl control;
    OnFrame([&] {
        VARIANT_BOOL registered = VARIANT_FALSE;
        IUnknownPtr proxy = control.Get<IDtmActiveXControl>();
        Dtm().Part<IDTMBaseServices>()._RegisterActiveXControl(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke-1"), proxy.GetInterfacePtr(),
                                      VARIANT_TRUE, &registered);
        EXPECT_EQ(VARIANT_TRUE, registered);
    });

    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToRelease));
    // The open control was asked to close; it did not, and the release went on.
    EXPECT_EQ(1u, frame.Log().Count("IFdtActiveX::CloseActiveXControlRequest"));
    frame.Thread().Flush();
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnPreparedToRelease"));
    EXPECT_FALSE(probe->destroyed); // the frame still holds it

    // The control unregisters late and reads the status; the frame asks
    // again. Everything is answered with the failure answer (528), nothing
    // crashes.
    LogTail log;
    OnFrame([&] {
        VARIANT_BOOL unregistered = VARIANT_TRUE;
        EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._UnregisterActiveXControl(_bstr_t(u"invoke-1"), VARIANT_TRUE, &unregistered));
        EXPECT_EQ(VARIANT_FALSE, unregistered);
        BSTR info = nullptr;
        EXPECT_EQ(static_cast<HRESULT>(0x80040210), Dtm().Part<IDTMBaseServices>()._GetDTMInfo(&info));
        EXPECT_EQ("<DTMInfo/>", TakeUtf8(info));
        VARIANT_BOOL locked = VARIANT_TRUE;
        EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._LockDataSet(&locked));
        EXPECT_EQ(VARIANT_FALSE, locked);
        EXPECT_EQ(S_OK, Dtm().Part<IDTMBaseServices>()._CloseRequest(_bstr_t(u"invoke-1")));
        VARIANT_BOOL again = VARIANT_TRUE;
        EXPECT_EQ(S_OK, Dtm()._PrepareToRelease(&again));
        EXPECT_EQ(VARIANT_FALSE, again);
        EXPECT_EQ(S_FALSE, Dtm().Part<IPersistStreamInit>().IsDirty());
        BSTR version = nullptr;
        EXPECT_EQ(E_FAIL, Dtm().Part<IDTMBaseServices>()._GetVersionInfo(&version));
        EXPECT_EQ(nullptr, version);
    });
    EXPECT_GE(log.Count("Class is not initialized"), 5);
    FrameReleasesItsReference();
    EXPECT_TRUE(probe->destroyed);
}

// The frame took a channel (and the channel collection) from the DTM and
// keeps them past the DTM's end: both roads of the release leave a channel
// that answers its failure values instead of reaching the destroyed DTM.
// With setAsideFirst, the channel is set aside before the frame asks: the
// frame gets the one made again on that first use.
static void ExpectChannelOutlivesItsDtm(testsupport::FakeFrame& frame, CDTMBase& dtm,
                                        const std::function<void()>& releaseDtm,
                                        const std::shared_ptr<ObjectProbe>& probe, bool setAsideFirst = false)
{
    IFdtChannelPtr channel;
    IFdtChannelCollectionPtr collection;
    frame.Run([&] {
        CDtmChannels& channelsPart = dtm.Part<IDtmChannel>();
        IFdtChannelPtr created;
        channelsPart.CreateChannel(created, kChannelModeProcessValue, &channelsPart, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, created);
        channelsPart.AddChannel(_bstr_t(u"Channel1"), created);
        if (setAsideFirst)
        {
            created = nullptr;
            channelsPart.SetChannelsAside();
            ASSERT_EQ(1u, channelsPart.SetAsideCount());
        }
        IFdtChannelCollection* channels = nullptr;
        ASSERT_EQ(S_OK, channelsPart.GetChannels(&channels));
        collection.Attach(channels);
        IFdtChannel* item = nullptr;
        ASSERT_EQ(S_OK, collection->Item(_variant_t(u"Channel1"), &item));
        channel.Attach(item);
        BSTR path = nullptr;
        EXPECT_EQ(S_OK, channel->GetChannelPath(&path));
        EXPECT_EQ("Node/PT-101/Channel1", TakeUtf8(path));
    });
    ASSERT_NE(nullptr, channel);

    releaseDtm();
    ASSERT_TRUE(probe->destroyed);

    LogTail log;
    frame.Run([&] {
        BSTR path = nullptr;
        EXPECT_EQ(S_OK, channel->GetChannelPath(&path));
        EXPECT_EQ("", TakeUtf8(path));
        BSTR parameters = nullptr;
        EXPECT_EQ(S_OK, channel->GetChannelParameters(nullptr, _bstr_t(u"HART"), &parameters));
        EXPECT_EQ("", TakeUtf8(parameters));
        VARIANT_BOOL accepted = VARIANT_TRUE;
        EXPECT_EQ(S_OK, channel->SetChannelParameters(nullptr, _bstr_t(u"HART"), _bstr_t(u"<FDT/>"), &accepted));
        EXPECT_EQ(VARIANT_FALSE, accepted);
        // The DTM released the collection without emptying it under the frame:
        // the frame's reference still finds the detached channel.
        LONG count = -1;
        EXPECT_EQ(S_OK, collection->Count(&count));
        EXPECT_EQ(1, count);
        channel = nullptr;
        collection = nullptr;
    });
    EXPECT_GE(log.Count("Class is not initialized"), 3);
}

TEST_F(ReleaseTest, ChannelKeptByTheFrameAfterTheAsynchronousReleaseAnswersItsFailureValues)
{
    BringToConfigured();
    ExpectChannelOutlivesItsDtm(frame, Dtm(), [&] {
        EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToRelease));
        FrameReleasesItsReference();
        frame.Thread().Flush(); // the release message ends the object
    }, probe);
}

TEST_F(ReleaseTest, ChannelMadeOnFirstUseAfterASetAsideIsDetachedAtTheEndLikeAnyOther)
{
    BringToConfigured();
    ExpectChannelOutlivesItsDtm(frame, Dtm(), [&] {
        EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToRelease));
        FrameReleasesItsReference();
        frame.Thread().Flush(); // the release message ends the object
    }, probe, true);
}

TEST_F(ReleaseTest, PrepareToDeleteWaitsForTheOpenControlAndThenLeadsToZombieWithoutSaving)
{
    BringToConfigured();
    testsupport::FakeControl control;
    auto registerControl = [&] {
        OnFrame([&] {
            VARIANT_BOOL registered = VARIANT_FALSE;
            IUnknownPtr proxy = control.Get<IDtmActiveXControl>();
            Dtm().Part<IDTMBaseServices>()._RegisterActiveXControl(_bstr_t(u"KR70OfflineUI.UICtrl"), _bstr_t(u"invoke-2"), proxy.GetInterfacePtr(),
                                          VARIANT_FALSE, &registered);
            EXPECT_EQ(VARIANT_TRUE, registered);
        });
    };
    registerControl();

    LogTail log;
    EXPECT_EQ(VARIANT_FALSE, Call(&CDTMBase::_PrepareToDelete));
    EXPECT_EQ(1, log.Count("DTM has open view(s)"));
    EXPECT_EQ(DTMState_Configured, State());

    OnFrame([&] {
        VARIANT_BOOL unregistered = VARIANT_FALSE;
        Dtm().Part<IDTMBaseServices>()._UnregisterActiveXControl(_bstr_t(u"invoke-2"), VARIANT_FALSE, &unregistered);
        EXPECT_EQ(VARIANT_TRUE, unregistered);
    });
    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToDelete));
    EXPECT_EQ(DTMState_Destroyed, State());

    frame.Log().Clear();
    // In one frame call: the release message runs as soon as the frame's
    // loop gets control again.
    LogTail zombie;
    OnFrame([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        Dtm()._PrepareToRelease(&result);
        EXPECT_EQ(VARIANT_TRUE, result);
        EXPECT_EQ(DTMState_Zombie, Dtm().Status().GetState());
        // Zombie refuses every release method.
        Dtm()._PrepareToRelease(&result);
        EXPECT_EQ(VARIANT_FALSE, result);
        Dtm()._PrepareToDelete(&result);
        EXPECT_EQ(VARIANT_FALSE, result);
    });
    EXPECT_EQ(1, zombie.Count("IDtm::PrepareToRelease [State:Zombie]"));
    EXPECT_EQ(1, zombie.Count("IDtm::PreparedToDelete [State:Zombie]"));
    EXPECT_EQ(0u, frame.Log().Count("IFdtContainer::SaveRequest"));
    frame.Thread().Flush();
    FrameReleasesItsReference();
    EXPECT_TRUE(probe->destroyed);
}

TEST_F(ReleaseTest, BusyDtmRefusesTheReleaseMethodsWith538)
{
    BringToConfigured();
    OnFrame([&] { Dtm().Status().SetBusy(true); });
    LogTail log;
    EXPECT_EQ(VARIANT_FALSE, Call(&CDTMBase::_PrepareToDelete));
    EXPECT_EQ(VARIANT_FALSE, Call(&CDTMBase::_PrepareToRelease));
    EXPECT_EQ(2, log.Count("DTM is busy"));
    EXPECT_EQ(1, log.Count("CDTMBase::_PrepareToDelete - refused ("));
    EXPECT_EQ(1, log.Count("CDTMBase::_PrepareToRelease - refused ("));
    EXPECT_EQ(0, Dtm().CallCount("PrepareToRelease"));

    OnFrame([&] { Dtm().Status().SetBusy(false); });
    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToRelease));
    frame.Thread().Flush();
    FrameReleasesItsReference();
    EXPECT_TRUE(probe->destroyed);
}

TEST_F(ReleaseTest, AsynchronousPreparationLeavesTheSignalToTheSubclass)
{
    testsupport::FakeCommunication communication(frame.Thread());
    BringToConfigured();
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] {
        communication.Communication()->AddRef();
        Dtm()._SetCommunication(communication.Communication(), &result);
    });
    ASSERT_EQ(VARIANT_TRUE, result);

    Dtm().prepareAsynchronously = true;
    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToReleaseCommunication));
    EXPECT_EQ(0u, frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication"));
    EXPECT_EQ(DTMState_CommunicationSet, State());

    // Online: ReleaseCommunication is refused and the communication stays.
    OnFrame([&] { Dtm().Status().SetState(DTMState_Online, true, _bstr_t(u"")); });
    EXPECT_EQ(VARIANT_FALSE, Call(&CDTMBase::_ReleaseCommunication));
    EXPECT_TRUE(OnFrame([&] { return Dtm().FrameInterfaces().GetFdtCommunication() != nullptr; }));
    OnFrame([&] { Dtm().Status().SetState(DTMState_CommunicationSet, true, _bstr_t(u"")); });
    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_ReleaseCommunication));
    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToRelease));
    frame.Thread().Flush();
    FrameReleasesItsReference();
    EXPECT_TRUE(probe->destroyed);
}

TEST_F(ReleaseTest, NullResultPointerDoesNothingButTheTrace)
{
    BringToConfigured();
    LogTail log;
    EXPECT_EQ(E_POINTER, OnFrame([&] { return Dtm()._PrepareToRelease(nullptr); }));
    EXPECT_EQ(DTMState_Configured, State());
    EXPECT_EQ(0, Dtm().CallCount("PrepareToRelease"));
    EXPECT_EQ(1, log.Count("CDTMBase::_PrepareToRelease ("));
    EXPECT_EQ(0, log.Count("Level: 1"));
    EXPECT_EQ(VARIANT_TRUE, Call(&CDTMBase::_PrepareToRelease));
    frame.Thread().Flush();
    FrameReleasesItsReference();
}

// ---- set-up ----

class SetUpTest : public AdapterTest
{
};

TEST_F(SetUpTest, ChannelKeptByTheFrameAfterTheFinalReleaseAnswersItsFailureValues)
{
    BringToConfigured();
    ExpectChannelOutlivesItsDtm(frame, Dtm(), [&] {
        // No PrepareToRelease: the frame's release is the final one.
        frame.Run([&] { object->Release(); });
        object = nullptr;
    }, probe);
}

TEST_F(SetUpTest, EnvironmentLeadsToNewEnabledOrRunningAndOnlyOnce)
{
    InitNewPersist();
    Environment();
    EXPECT_EQ(DTMState_NewEnabled, State());
    VARIANT_BOOL result = VARIANT_TRUE;
    OnFrame([&] {
        frame.Container()->AddRef();
        Dtm()._Environment(_bstr_t(u"Other"), frame.Container(), &result);
    });
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ("Node/PT-101", Utf8(OnFrame([&] { return Dtm().Status().GetSystemTag(); })));
}

TEST_F(SetUpTest, EnvironmentWithoutContainerOnlyRevokesAndMovesTheState)
{
    InitNewPersist();
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] { Dtm()._Environment(_bstr_t(u"Node"), nullptr, &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(DTMState_NewEnabled, State());
    EXPECT_FALSE(OnFrame([&] { return Dtm().FrameInterfaces().GetFdtContainer() != nullptr; }));
}

TEST_F(SetUpTest, CountedArgumentsAreReleasedOnEveryPath)
{
    auto* container = new CountingContainer();
    OnFrame([&] {
        // E_POINTER path.
        container->AddRef();
        EXPECT_EQ(E_POINTER, Dtm()._Environment(_bstr_t(u"Node"), container, nullptr));
        container->AddRef();
        EXPECT_EQ(E_POINTER, Dtm()._Environment2(_bstr_t(u"Node"), container, _bstr_t(u""), nullptr));
        // Refused in Up.
        VARIANT_BOOL result = VARIANT_TRUE;
        container->AddRef();
        EXPECT_EQ(S_OK, Dtm()._Environment(_bstr_t(u"Node"), container, &result));
        EXPECT_EQ(VARIANT_FALSE, result);
        // A control registered with a null out-pointer: borrowed, no reference kept.
        EXPECT_EQ(E_POINTER, Dtm().Part<IDTMBaseServices>()._RegisterActiveXControl(_bstr_t(u"P"), _bstr_t(u"I"), container, VARIANT_FALSE,
                                                           nullptr));
        // Success: the frame relation keeps its own references only while
        // the container is set.
        EXPECT_EQ(S_OK, Dtm().Part<IPersistStreamInit>().InitNew());
        container->AddRef();
        EXPECT_EQ(S_OK, Dtm()._Environment(_bstr_t(u"Node"), container, &result));
        EXPECT_EQ(VARIANT_TRUE, result);
        Dtm().Terminate(); // revokes the container
    });
    EXPECT_EQ(1u, container->References());
    container->Release();
    GetXMLLoader()->Reset();
}

TEST_F(SetUpTest, Environment2DecidesTheFdtVersionFromTheFrameDocument)
{
    struct Case
    {
        const char* document;
        bool accepted;
        bool fdt121;
        int errorEntries; // level-1 entries beyond the ones of a refusal
        const char* refusal = "Unsupported FDT version"; // the logged reason of a refusal
    };
    const Case cases[] = {
        {"", true, true, 0},
        {"<FDT><FDTVersion major='1' minor='2' release='0' build='0'/></FDT>", true, false, 0},
        {"<FDT><FDTVersion major='1' minor='2' release='1' build='7'/></FDT>", true, true, 0},
        {"<FDT><FDTVersion major='1' minor='2' release='2' build='0'/></FDT>", false, false, 1},
        {"<FDT><FDTVersion major='2' minor='2' release='1' build='0'/></FDT>", false, false, 1},
        {"<FDT><FDTVersion major='1' minor='1' release='1' build='0'/></FDT>", false, false, 1},
        // Not an XML document: refused and logged, nothing stored.
        {"<FDT><FDTVersion", false, false, 1, "Invalid XML format"},
        {"1.2.1", false, false, 1, "Invalid XML format"},
        // No build attribute: one COM error, the other three are used.
        {"<FDT><FDTVersion major='1' minor='2' release='0'/></FDT>", true, false, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.document);
        ASSERT_EQ(S_OK, OnFrame([&] {
                      Dtm().Status().SetState(DTMState_NewCreated, true, _bstr_t(u""));
                      Dtm().FrameStatus().SetFdtVersion(0);
                      Dtm().FrameStatus().SetSystemTag(_bstr_t(u""));
                      return S_OK;
                  }));
        LogTail log;
        VARIANT_BOOL result = 7;
        OnFrame([&] {
            frame.Container()->AddRef();
            Dtm()._Environment2(_bstr_t(u"Node"), frame.Container(), _bstr_t(test.document), &result);
        });
        EXPECT_EQ(test.accepted ? VARIANT_TRUE : VARIANT_FALSE, result);
        EXPECT_EQ(test.errorEntries, log.Count("Level: 1"));
        EXPECT_EQ(test.fdt121, OnFrame([&] { return Dtm().Status().IsFdt121(); }));
        EXPECT_EQ(test.accepted ? DTMState_NewEnabled : DTMState_NewCreated, State());
        EXPECT_EQ(test.accepted ? "Node" : "", Utf8(OnFrame([&] { return Dtm().Status().GetSystemTag(); })));
        if (!test.accepted)
        {
            EXPECT_EQ(1, log.Count(test.refusal));
        }
    }
}

TEST_F(SetUpTest, UnsupportedDeviceTypeIsReportedAndALaterSupportedOneSucceeds)
{
    InitNewPersist();
    Environment();
    Dtm().supportDeviceType = false;
    LogTail log;
    VARIANT_BOOL result = VARIANT_TRUE;
    OnFrame([&] { Dtm()._InitNew(SampleDocument("DeviceType.xml"), &result); });
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(DTMState_NewEnabled, State());
    EXPECT_EQ(0, Dtm().CallCount("InitializeDTM"));
    ASSERT_EQ(1u, frame.Log().Count("IDtmEvents::OnErrorMessage"));
    EXPECT_EQ(u"Device type not supported", frame.Log().Last("IDtmEvents::OnErrorMessage")->Text(1));
    EXPECT_EQ(1, log.Count("Device type was not accepted!"));

    Dtm().supportDeviceType = true;
    OnFrame([&] { Dtm()._InitNew(SampleDocument("DeviceType.xml"), &result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(DTMState_Running, State());
    EXPECT_EQ(1, Dtm().CallCount("InitializeDTM:KR70"));
    // The DTM tag now names the device type (the trace source).
    EXPECT_EQ("KR70", Utf8(OnFrame([&] { return Dtm().Status().GetTag(); })));
}

TEST_F(SetUpTest, FailedCommunicationStartIsUndoneAndMayBeRepeated)
{
    testsupport::FakeCommunication communication(frame.Thread());
    BringToConfigured();
    Dtm().setCommunicationResult = false;
    VARIANT_BOOL result = VARIANT_TRUE;
    OnFrame([&] {
        communication.Communication()->AddRef();
        Dtm()._SetCommunication(communication.Communication(), &result);
    });
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(DTMState_Configured, State());
    EXPECT_FALSE(OnFrame([&] { return Dtm().FrameInterfaces().GetFdtCommunication() != nullptr; }));

    Dtm().setCommunicationResult = true;
    OnFrame([&] {
        communication.Communication()->AddRef();
        Dtm()._SetCommunication(communication.Communication(), &result);
    });
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(DTMState_CommunicationSet, State());
    OnFrame([&] { Dtm().Terminate(); }); // the communication goes before its thread
}

TEST_F(SetUpTest, InitializeConfiguresTheLoggerAndSetsTheStartLanguage)
{
    EXPECT_EQ((std::vector<std::string>{"ConfigureLogger", "SetLanguage:1033"}), Dtm().Calls());
    EXPECT_EQ("1033", Utf8(OnFrame([&] { return Dtm().Status().GetLanguageId(); })));
    EXPECT_EQ(DTMState_Up, State());
    // No tag yet: the traces carry the default source.
    LogTail log;
    OnFrame([&] { Dtm().Part<IPersistStreamInit>().IsDirty(); });
    EXPECT_EQ(1, log.Count("Level: 5, _tag_not_available"));
}

TEST_F(SetUpTest, TerminateTwiceReleasesTheDelegateOnceAndTracesTwice)
{
    LogTail log;
    OnFrame([&] {
        Dtm().Terminate();
        Dtm().Terminate();
    });
    EXPECT_EQ(2, log.Count("CDTMBase::Terminate ("));
    EXPECT_EQ(1, log.Count("CDTMBaseImpl::Terminate ("));
}

// The parts are wired once, at the DTM object's construction, and the frame
// relation turns their state on and off: a second Initialize, made while the
// relation lives or after it ended, is refused and changes nothing (a second
// relation would end the first one's state in the parts it shares).
TEST_F(SetUpTest, ASecondInitializeIsRefusedAndLeavesTheRelationAsItWas)
{
    BringToConfigured();
    LogTail log;
    OnFrame([&] {
        CDTMBaseImpl* const relation = &Dtm().Impl();
        EXPECT_FALSE(Dtm().Initialize(nullptr, IUnknownPtr()));
        EXPECT_EQ(relation, &Dtm().Impl());
        EXPECT_TRUE(Dtm().FrameStatus().IsAttached());
        EXPECT_EQ(DTMState_Configured, Dtm().Status().GetState());
        EXPECT_NO_THROW(Dtm().Documents().FunctionList());
        EXPECT_TRUE(Dtm().DataSet().LockDataSet());
        EXPECT_TRUE(Dtm().DataSet().UnlockDataSet());
    });
    EXPECT_EQ(1, log.Count("The DTM object is initialized only once!"));
    EXPECT_EQ(1, Dtm().CallCount("ConfigureLogger"));

    OnFrame([&] {
        Dtm().Terminate();
        EXPECT_FALSE(Dtm().Initialize(nullptr, IUnknownPtr()));
        EXPECT_FALSE(Dtm().HasDelegate());
        EXPECT_FALSE(Dtm().FrameStatus().IsAttached());
    });
    EXPECT_EQ(2, log.Count("The DTM object is initialized only once!"));
}

TEST(CreationTest, FailingInitializationDestroysTheObjectAndItsWindow)
{
    ASSERT_EQ(S_OK, RegisterChannelDictionary(false));
    testsupport::FakeFrame frame;
    auto probe = std::make_shared<ObjectProbe>();
    LogTail log;
    TestDtmObject* object = frame.Run([&] { return CreateTestDtmObject(true, probe); });
    EXPECT_EQ(nullptr, object);
    EXPECT_TRUE(probe->destroyed);
    EXPECT_GE(log.Count("CChannelDictionary"), 1);
    EXPECT_EQ(1, log.Count("CDTMBase::~CDTMBase ("));
    frame.Thread().Flush(); // nothing is left for the window to do
    ASSERT_EQ(S_OK, RegisterChannelDictionary(true));
}

// A DTM object without a self reference, in NewEnabled, on the fake frame.
class DecoupledMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        object = frame.Run([] { return CreateTestDtmObject(false); });
        ASSERT_NE(nullptr, object);
        frame.Run([&] {
            object->Object().Part<IPersistStreamInit>().InitNew();
            VARIANT_BOOL result = VARIANT_FALSE;
            frame.Container()->AddRef();
            object->Object()._Environment(_bstr_t(u"Node"), frame.Container(), &result);
        });
    }
    void TearDown() override { GetXMLLoader()->Reset(); }

    testsupport::FakeFrame frame;
    TestDtmObject* object = nullptr; // released by the test
};

TEST_F(DecoupledMessageTest, CloseRequestOfAControlIsAskedOnTheFrameThreadOthersAreIgnored)
{
    frame.Run([&] {
        // Another message changes nothing.
        object->Object().OnDecoupledMessage(0x8065, 0, 0);
        // Decoupled: posted to the window, served later by the frame's loop.
        EXPECT_TRUE(object->Object().Container().CloseActiveXRequest(_bstr_t(u"invoke-9"), true));
        EXPECT_EQ(0u, frame.Log().Count("IFdtActiveX::CloseActiveXControlRequest"));
    });
    frame.Thread().Flush();
    auto call = frame.Log().Last("IFdtActiveX::CloseActiveXControlRequest");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(u"invoke-9", call->Text(0));
    EXPECT_EQ(frame.ThreadId(), call->threadId);
    frame.Run([&] { object->Release(); });
}

TEST_F(DecoupledMessageTest, CloseRequestStillQueuedWhenTheObjectGoesIsFreedWithoutAskingTheFrame)
{
    // The frame's final release comes before its loop served the request:
    // the window goes with the object and the request's text with it
    // (LeakSanitizer would report it otherwise).
    frame.Run([&] {
        EXPECT_TRUE(object->Object().Container().CloseActiveXRequest(_bstr_t(u"invoke-10"), true));
        EXPECT_TRUE(object->Object().Container().CloseActiveXRequest(_bstr_t(u"invoke-11"), true));
        object->Release();
    });
    frame.Thread().Flush();
    EXPECT_EQ(0u, frame.Log().Count("IFdtActiveX::CloseActiveXControlRequest"));
}
