/*
 * Backs UI-manager tests with COM objects and a frame relation that live on the threads they would
 * have in use. DtmOnFrame builds and tears down the relation on the fake frame's thread, while
 * HoldingControl does the same for its COM object on an apartment thread of its own. Two gates
 * shared by HoldingControl and its object let a test stop a notification halfway: OnUpdateUI opens
 * the first, blocks on the second, then reports to the frame. Destruction has to open the second
 * gate before it stops the thread.
 */
#include "UIManagerTestSupport.h"

#include "Platform/AtlCom.h"
#include "Platform/OleAuto.h"
#include "support/GitAccess.h"
#include "support/InterfaceTable.h"
#include "support/SelfDeletingReferences.h"
#include "support/SingleInterfaceObject.h"

#include <atomic>

namespace uimtest
{
namespace
{
// The process-wide logger writes a file at level 5, so that tests can read
// what the library logs.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new testsupport::ProcessLogEnvironment);

class ChildDtmObject final : public testsupport::SingleInterfaceObject<IDtmParameter>
{
public:
    explicit ChildDtmObject(const _bstr_t& parameters) : m_parameters(parameters) {}

    HRESULT GetParameters(BSTR /*selection*/, BSTR* parameters) override
    {
        // The out pointer is cleared before the document is checked, so a caller that gets E_FAIL
        // holds null and not a stale BSTR.
        if (parameters == nullptr)
            return E_POINTER;
        *parameters = nullptr;
        if (!m_parameters)
            return E_FAIL;
        *parameters = m_parameters.copy();
        // copy() hands out a fresh BSTR that the caller frees; m_parameters stays untouched for
        // the next call.
        return S_OK;
    }
    HRESULT SetParameters(BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        if (accepted != nullptr)
            *accepted = VARIANT_FALSE;
        return E_NOTIMPL;
    }

private:
    _bstr_t m_parameters;
};

// Lives on: the holding control's thread.
class HoldingControlObject final : public IDispatchImpl<IDtmActiveXControl>, public IDispatchImpl<IUpdateUI>
{
public:
    HoldingControlObject(std::shared_ptr<Gate> entered, std::shared_ptr<Gate> release, IDtmEventsPtr frameEvents)
        : m_entered(std::move(entered)), m_release(std::move(release)), m_frameEvents(std::move(frameEvents))
    {
    }

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        // The object has two IUnknown bases, one per dispatch interface. IUnknown and IDispatch
        // are both answered through the control side, because COM requires the same IUnknown
        // pointer on each query.
        IUnknown* control = static_cast<IDtmActiveXControl*>(this);
        return testsupport::QueryInterfaceTable(iid, ppv,
                                                {{uuidof<IUnknown>(), control},
                                                 {uuidof<IDispatch>(), control},
                                                 {uuidof<IDtmActiveXControl>(), control},
                                                 {uuidof<IUpdateUI>(), static_cast<IUpdateUI*>(this)}});
    }
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override { return m_refs.Release([this] { delete this; }); }
    HRESULT Init(BSTR, BSTR, IUnknown*, VARIANT_BOOL* result) override
    {
        if (result != nullptr)
            *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override
    {
        if (result != nullptr)
            *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT OnUpdateUI(LONG /*notificationId*/, VARIANT text) override
    {
        // Entered opens before the wait, so a test that sees it open knows the call is on this
        // thread. The result of Wait is not looked at: after kDefaultWait the relay goes out as
        // well.
        m_entered->Open();
        m_release->Wait();
        // The variant type is checked before bstrVal is read from the union; after Disconnect the
        // call ends here too.
        if (m_frameEvents == nullptr || text.vt != VT_BSTR)
            return E_FAIL;
        return m_frameEvents->OnParameterChanged(_bstr_t(u"relay"), text.bstrVal);
    }

    // Drops the frame's interface on the control's thread, even if another holder keeps the object
    // alive longer.
    void Disconnect() { m_frameEvents = nullptr; }

private:
    std::shared_ptr<Gate> m_entered;
    std::shared_ptr<Gate> m_release;
    IDtmEventsPtr m_frameEvents;
    CSelfDeletingReferences m_refs;
};

} // namespace

std::string Utf8(const std::u16string& text)
{
    return testsupport::ToUtf8(text);
}

void Gate::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }
    // Notified after the lock is gone, so a woken waiter can take the mutex at once. The flag is
    // not reset, so later waits return immediately.
    m_changed.notify_all();
}

bool Gate::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers a gate opened before the wait and spurious wake-ups; false means still
    // closed at the timeout.
    return m_changed.wait_for(lock, timeout, [this] { return m_open; });
}

bool Gate::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

DtmOnFrame::DtmOnFrame()
{
    // The parts the relation's construction attaches, wired as the DTM
    // object's construction wires them (no channel dictionary); the UI
    // manager, the data set and the function list stay on their own.
    m_signals.Wire(m_status, m_documents.Functions(), m_uiManager);
    m_status.Wire(m_persistence, m_uiManager);
    m_container.Wire(m_status, m_channels);
    m_frame.Run([this] {
        m_impl = std::make_unique<CDTMBaseImpl>(m_frameInterfaces, m_status, m_signals, m_container, m_uiManager,
                                                m_persistence, m_documents, m_onlineState);
        m_impl->Status().SetSystemTag(_bstr_t(u"SysTag"));
        m_impl->SetContainer(m_frame.Container());
    });
}

DtmOnFrame::~DtmOnFrame()
{
    m_frame.Run([this] {
        // The container is detached while the relation still exists, and both steps run before the
        // members it refers to are destroyed.
        m_impl->SetContainer(nullptr);
        m_impl.reset();
    });
}

void DtmOnFrame::InitializeUI()
{
    m_frame.Run([this] { UI().Initialize(&m_impl->Container(), &m_impl->Signals()); });
}

IUnknown* NewChildDtm(const _bstr_t& parameters)
{
    return static_cast<IDtmParameter*>(new ChildDtmObject(parameters));
}

HoldingControl::HoldingControl(testsupport::FakeFrame& frame) : m_thread("holding control")
{
    m_thread.Run([&] {
        // Get runs on the control's thread, so the events pointer belongs to the apartment that
        // later calls it.
        auto* object = new HoldingControlObject(m_entered, m_release, frame.Get<IDtmEvents>());
        m_object = static_cast<IDtmActiveXControl*>(object);
    });
}

HoldingControl::~HoldingControl()
{
    // Without this a held OnUpdateUI would keep the thread busy until its wait times out.
    m_release->Open();
    m_thread.Stop([this] {
        if (m_object == nullptr)
            return;
        // The cast goes back through IDtmActiveXControl, the base the pointer was stored from;
        // IUnknown alone would be ambiguous.
        auto* object = static_cast<HoldingControlObject*>(static_cast<IDtmActiveXControl*>(m_object));
        object->Disconnect();
        m_object->Release();
        m_object = nullptr;
    });
}

} // namespace uimtest
