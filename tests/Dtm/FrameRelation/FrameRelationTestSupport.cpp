/*
 * Sets up the process-wide logger and registry for the frame-relation tests and supplies the
 * objects those tests drive. A gtest environment prepares the log, then the registry, then the
 * satellite registration, and undoes this in reverse. TestDtm builds and destroys its DTM base
 * object through the fake frame's Run, so those calls happen on the frame thread. Hosted controls
 * register there too and store incoming notifications under a mutex, which lets a test thread wait
 * for them and read them.
 */
#include "FrameRelationTestSupport.h"

#include "Dtm/Channels/ChildTopology.h"
#include "Platform/Module.h"
#include "Platform/ObjBase.h"
#include "support/ServerLibrary.h"

#ifndef KR70_SATELLITE_PATH
#error "KR70_SATELLITE_PATH names the satellite library that carries the channel dictionary class"
#endif

namespace relationtest
{
namespace
{
std::unique_ptr<testsupport::TempRegistry>& RegistryHolder()
{
    static std::unique_ptr<testsupport::TempRegistry> registry;
    return registry;
}

// Once per test process: the logger writes level 5 into a file of its own,
// and a temporary registry holds the channel dictionary class.
class ProcessEnvironment : public testsupport::ProcessLogEnvironment
{
public:
    void SetUp() override
    {
        testsupport::ProcessLogEnvironment::SetUp();
        // The temporary registry must exist before the satellite library registers itself, so that
        // its class entries land there. A failed ASSERT_EQ returns at once, so registration is not
        // tried on a registry that did not set up.
        RegistryHolder() = std::make_unique<testsupport::TempRegistry>();
        ASSERT_EQ(RegistryHolder()->SetUpResult(), S_OK);
        ASSERT_EQ(RegisterSatelliteLibrary(), S_OK);
    }
    void TearDown() override
    {
        RegistryHolder().reset();
        testsupport::ProcessLogEnvironment::TearDown();
    }
};

// Runs during static initialization, before the tests start. Googletest takes ownership of the
// environment, so nothing here may delete it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ProcessEnvironment);
} // namespace

HRESULT RegisterSatelliteLibrary() { return testsupport::RegisterServerLibrary(KR70_SATELLITE_PATH); }

// Valid only between SetUp and TearDown of the environment; outside that span the holder is empty
// and the dereference is undefined.
testsupport::TempRegistry& ProcessRegistry() { return *RegistryHolder(); }

// ---- TestDtm ----

TestDtm::TestDtm(testsupport::FakeFrame& frame) : m_frame(frame)
{
    // As the DTM object's construction wires them; the child topology finds
    // the channels in the relation's own dictionary; the parameter document
    // has no reader.
    WireFrameRelationParts(m_status, m_signals, m_container, m_uiManager, m_persistence, m_documents, m_onlineState,
                           m_channels, nullptr);
    m_frame.Run([this] {
        m_impl = new CDTMBaseImpl(m_frameInterfaces, m_status, m_signals, m_container, m_uiManager, m_persistence,
                                  m_documents, m_onlineState);
        m_impl->Initialize(&m_callback, GetModuleHandleW(nullptr), nullptr);
    });
}

TestDtm::~TestDtm()
{
    m_frame.Run([this] {
        m_impl->GetUIManager()->Close();
        // An explicit Terminate() has set the flag, so the object is not terminated a second time
        // here.
        if (!m_terminated)
            m_impl->Terminate();
        delete m_impl;
        m_impl = nullptr;
    });
}

void TestDtm::Environment(const _bstr_t& systemTag)
{
    m_frame.Run([&] {
        m_impl->Status().SetSystemTag(systemTag);
        m_impl->SetContainer(m_frame.Container());
    });
}

void TestDtm::Terminate()
{
    m_frame.Run([this] { m_impl->Terminate(); });
    m_terminated = true;
}

IFdtChannelPtr TestDtm::RelationChannels::FindChannelByName(const _bstr_t& channelName)
{
    // m_impl is null until the constructor's new expression has finished, and again once the
    // destructor has cleared it. A lookup at such a time passes a null dictionary instead of
    // calling through a null pointer.
    return CChildTopology::FindChannelByName(dtm.m_impl != nullptr ? dtm.m_impl->GetChannelDictionary() : nullptr,
                                             channelName);
}

// ---- FakeChannel ----

IUnknownPtr FakeChannel::Create(bool offerConfiguration, FakeChannel** channel)
{
    CComObject<FakeChannel>* object = nullptr;
    EXPECT_EQ(CComObject<FakeChannel>::CreateInstance(&object), S_OK);
    object->offerConfiguration = offerConfiguration;
    // CreateInstance hands out the object with a reference count of zero; this smart pointer takes
    // the first reference. The raw pointer given to the caller holds none, so it is usable only
    // while some reference lives.
    IUnknownPtr unknown(static_cast<IFdtChannel*>(object));
    *channel = object;
    return unknown;
}

HRESULT FakeChannel::GetChannelPath(BSTR* path)
{
    *path = SysAllocString(u"Channel/Path");
    return S_OK;
}

HRESULT FakeChannel::SetChannelId(BSTR id)
{
    channelId = _bstr_t(id);
    return S_OK;
}

// The COM map calls this for IID_IChannelConfiguration. It reads the flag on each query, so a test
// can change the answer after creation.
HRESULT FakeChannel::ConfigurationIfOffered(void* pv, REFIID, void** ppv, DWORD_PTR)
{
    auto* self = static_cast<FakeChannel*>(pv);
    *ppv = nullptr;
    if (!self->offerConfiguration)
        return E_NOINTERFACE;
    auto* configuration = static_cast<IChannelConfiguration*>(self);
    configuration->AddRef();
    *ppv = configuration;
    return S_OK;
}

// ---- HostedControl ----

HostedControlRef::~HostedControlRef()
{
    // A moved-from reference has a null control and releases nothing, so the one reference is
    // released once.
    if (m_control != nullptr)
        m_frame->Run([this] { static_cast<IDtmActiveXControl*>(m_control)->Release(); });
}

HostedControlRef HostedControl::Open(TestDtm& dtm, const _bstr_t& progId, const _bstr_t& invokeId)
{
    HostedControl* control = nullptr;
    dtm.OnFrame([&](CDTMBaseImpl& impl) {
        CComObject<HostedControl>* object = nullptr;
        EXPECT_EQ(CComObject<HostedControl>::CreateInstance(&object), S_OK);
        control = object;
        // This reference belongs to the returned HostedControlRef. The cast picks one of the two
        // IDispatch-based interfaces, since the call would otherwise be ambiguous.
        static_cast<IDtmActiveXControl*>(control)->AddRef();
        impl.GetUIManager()->RegisterControl(progId, invokeId, IUnknownPtr(static_cast<IDtmActiveXControl*>(control)));
    });
    return HostedControlRef(dtm.Frame(), control);
}

std::vector<HostedControl::Notification> HostedControl::Notifications() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notifications;
}

std::vector<std::u16string> HostedControl::Texts(LONG id) const
{
    std::vector<std::u16string> texts;
    // Notifications() returns a copy made under the lock, so the loop runs without holding it.
    for (const Notification& notification : Notifications())
    {
        if (notification.id == id)
            texts.push_back(notification.text);
    }
    return texts;
}

bool HostedControl::WaitFor(LONG id, size_t count) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate recounts the whole list, so notifications that arrived before the call count
    // too. With ids 5, 7, 5 recorded, WaitFor(5, 2) returns true at once, while WaitFor(7, 2)
    // waits and returns false on timeout.
    return m_changed.wait_for(lock, testsupport::kDefaultWait, [&] {
        size_t seen = 0;
        for (const Notification& notification : m_notifications)
            seen += notification.id == id ? 1 : 0;
        return seen >= count;
    });
}

HRESULT HostedControl::Init(BSTR, BSTR, IUnknown*, VARIANT_BOOL* result)
{
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT HostedControl::PrepareToRelease(VARIANT_BOOL* result)
{
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT HostedControl::OnUpdateUI(LONG notificationId, VARIANT text)
{
    std::u16string value;
    // A variant of another type, or a null string, is still recorded, with empty text.
    if (text.vt == VT_BSTR && text.bstrVal != nullptr)
        value = text.bstrVal;
    {
        // The inner scope frees the mutex before notify_all, so a woken waiter can take it right
        // away.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notifications.push_back({notificationId, value, GetCurrentThreadId()});
    }
    m_changed.notify_all();
    return S_OK;
}

} // namespace relationtest
