// Helpers of the frame-relation tests: the process log and registry, the DTM
// object's hooks, a DTM base object living on the fake frame's thread, and a
// channel double.
//
// Process set-up (once per test process): the logger writes level 5 into a
// file of its own (LogTail reads what a test caused), and a temporary
// registry holds the channel dictionary class, registered by the satellite
// library's own DllRegisterServer.
#pragma once

#include "support/ApartmentThread.h"
#include "support/FakeFrame.h"
#include "support/Exceptions.h"
#include "support/ProcessLog.h"
#include "support/TempRegistry.h"
#include "support/TestFiles.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/FrameRelation/FrameRelationParts.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "support/DtmContractStubs.h"
#include "Framework/BaseException.h"
#include "Platform/AtlCom.h"
#include "Platform/ComDef.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace relationtest
{

using testsupport::CatchBaseException;
using testsupport::ReadFile;
using testsupport::SampleDocument;
using testsupport::SourcePath;
using testsupport::Utf8;

// What the process-wide logger writes from the construction of this object
// on; counts as sizes.
class LogTail : public testsupport::LogTail
{
public:
    // How often `text` occurs in Text().
    std::size_t Count(const std::string& text) const
    {
        return static_cast<std::size_t>(testsupport::LogTail::Count(text));
    }
};

// Loads the satellite library and calls its DllRegisterServer (the
// registration an installation makes); its result.
HRESULT RegisterSatelliteLibrary();
// The process's registry (with the channel dictionary class).
testsupport::TempRegistry& ProcessRegistry();

// The DTM object's hooks: tag "KR70-TAG", version "1.2.3"; counts the status
// events it receives. Any thread.
class FakeCallback : public testsupport::InertDeviceSpecificDtm
{
public:
    std::atomic<int> statusEvents{0};

    FakeCallback()
    {
        tag = _bstr_t(u"KR70-TAG");
        versionInfo = _bstr_t(u"1.2.3");
    }

    void OnStatusEvent(LONG) override { ++statusEvents; }
};

// One DTM base object as the DTM object keeps it: created, initialized,
// terminated and deleted on the fake frame's thread, where the frame's calls
// arrive. Work for the frame thread goes through OnFrame.
class TestDtm
{
public:
    // Creates and initializes it (the module: the test program).
    explicit TestDtm(testsupport::FakeFrame& frame);
    // Closes the UI manager, terminates (unless done) and deletes it, on the frame thread.
    ~TestDtm();
    TestDtm(const TestDtm&) = delete;
    TestDtm& operator=(const TestDtm&) = delete;

    CDTMBaseImpl& Impl() { return *m_impl; }
    // The channels by name, as the child topology finds them.
    IChannelLookup& Channels() { return m_channels; }
    FakeCallback& Callback() { return m_callback; }
    testsupport::FakeFrame& Frame() { return m_frame; }

    template <class F> auto OnFrame(F&& work)
    {
        return m_frame.Run([&] { return work(*m_impl); });
    }

    // The environment call: system tag, then the frame's container.
    void Environment(const _bstr_t& systemTag = _bstr_t(u"SYS/KR70"));
    void Terminate();

private:
    testsupport::FakeFrame& m_frame;
    FakeCallback m_callback;
    // The DTM object's frame interfaces, status, signals and container
    // services, wired with each other by the constructor: they outlive the relation.
    CFrameInterfaces m_frameInterfaces;
    CFrameSignals m_signals{m_frameInterfaces};
    CFrameStatus m_status{m_signals};
    CFrameContainer m_container{m_frameInterfaces};
    // The DTM object's controls, data set and documents: they outlive the relation too.
    CUIManager m_uiManager;
    CPersistenceManager m_persistence;
    CDtmDocuments m_documents;
    COnlineStateObserver m_onlineState;
    // The channels by name in the relation's own dictionary (the DTM
    // object's channels part is above the relation).
    struct RelationChannels final : IChannelLookup
    {
        explicit RelationChannels(TestDtm& owner) : dtm(owner) {}
        IFdtChannelPtr FindChannelByName(const _bstr_t& channelName) override;
        TestDtm& dtm;
    } m_channels{*this};
    CDTMBaseImpl* m_impl = nullptr;
    bool m_terminated = false;
};

// A channel as the DTM's channel objects answer: IFdtChannel always,
// IChannelConfiguration only when offered; records the id it is given.
class FakeChannel : public CComObjectRootEx<CComSingleThreadModel>,
                    public IDispatchImpl<IFdtChannel>,
                    public IDispatchImpl<IChannelConfiguration>
{
public:
    BEGIN_COM_MAP(FakeChannel)
    COM_INTERFACE_ENTRY(IFdtChannel)
    COM_INTERFACE_ENTRY2(IDispatch, IFdtChannel)
    COM_INTERFACE_ENTRY_FUNC(IID_IChannelConfiguration, 0, &FakeChannel::ConfigurationIfOffered)
    END_COM_MAP()

    // A new channel with one reference held by the smart pointer.
    static IUnknownPtr Create(bool offerConfiguration, FakeChannel** channel);

    bool offerConfiguration = true;
    _bstr_t channelId;

    // IFdtChannel
    HRESULT GetChannelPath(BSTR* path) override;
    HRESULT GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // IChannelConfiguration
    HRESULT SetParameterXML(BSTR) override { return E_NOTIMPL; }
    HRESULT GetParameterXML(BSTR*) override { return E_NOTIMPL; }
    HRESULT IsChannelProtected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetChannelModes(LONG*) override { return E_NOTIMPL; }
    HRESULT GetChannelId(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelId(BSTR id) override;
    HRESULT GetChannelTag(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelTag(BSTR) override { return E_NOTIMPL; }
    HRESULT GetSupportedProtocolsXML(BSTR*) override { return E_NOTIMPL; }
    HRESULT AddSupportedProtocol(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT SetChannelHandlers(LONG, IUnknown*, IUnknown*, IUnknown*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetChannelProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }

private:
    static HRESULT ConfigurationIfOffered(void* pv, REFIID riid, void** ppv, DWORD_PTR);
};

class HostedControl;

// Keeps one reference to a hosted control and lets go of it on the frame thread.
class HostedControlRef
{
public:
    HostedControlRef(testsupport::FakeFrame& frame, HostedControl* control) : m_frame(&frame), m_control(control) {}
    HostedControlRef(HostedControlRef&& other) noexcept : m_frame(other.m_frame), m_control(other.m_control)
    {
        other.m_control = nullptr;
    }
    HostedControlRef(const HostedControlRef&) = delete;
    HostedControlRef& operator=(const HostedControlRef&) = delete;
    ~HostedControlRef();
    HostedControl* operator->() const { return m_control; }

private:
    testsupport::FakeFrame* m_frame;
    HostedControl* m_control;
};

// A user-interface control as the frame hosts it: on the frame's own thread,
// registered with the DTM's UI manager from there (ProgID, invoke id, the
// control). Records the notifications it receives, with their thread.
// Create, register and release it on the frame thread; read it anywhere.
class HostedControl : public CComObjectRootEx<CComSingleThreadModel>,
                      public IDispatchImpl<IDtmActiveXControl>,
                      public IDispatchImpl<IUpdateUI>
{
public:
    BEGIN_COM_MAP(HostedControl)
    COM_INTERFACE_ENTRY(IDtmActiveXControl)
    COM_INTERFACE_ENTRY2(IDispatch, IDtmActiveXControl)
    COM_INTERFACE_ENTRY(IUpdateUI)
    END_COM_MAP()

    struct Notification
    {
        LONG id = 0;
        std::u16string text;
        DWORD threadId = 0;
    };

    // Creates the control on the frame thread and registers it there.
    static HostedControlRef Open(TestDtm& dtm, const _bstr_t& progId, const _bstr_t& invokeId);

    std::vector<Notification> Notifications() const;
    // The texts of the notifications with that id, in arrival order.
    std::vector<std::u16string> Texts(LONG id) const;
    // Waits (generously) for the `count`-th notification with that id.
    bool WaitFor(LONG id, size_t count = 1) const;

    HRESULT Init(BSTR, BSTR, IUnknown*, VARIANT_BOOL* result) override;
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
    HRESULT OnUpdateUI(LONG notificationId, VARIANT text) override;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Notification> m_notifications;
};

} // namespace relationtest
