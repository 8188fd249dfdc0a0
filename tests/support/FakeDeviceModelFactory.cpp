/*
 * Puts a test factory in place of the current device model factory for as long as the object
 * lives, and hands out the objects a DTM asks for. The communication provider and HART access made
 * here pass their recorded calls through one helper, which logs the call, runs a test's hook and
 * then fails if the answer mode says so. Both share one call log and one hook table with the
 * factory, while device models share a separate script. Clearing a creation switch makes the
 * matching create method answer null.
 */
#include "support/FakeDeviceModelFactory.h"

#include "DeviceModel/Services/BrandingManagerAdapter.h"
#include "Dtm/DeviceModel/ILayoutDescriptionWriter.h"
#include "Dtm/HART/ICommunicationProvider.h"
#include "Dtm/HART/IHartAccess.h"
#include "Platform/Threads.h"

#include <stdexcept>

namespace testsupport
{
namespace
{
using HartShared = FakeDeviceModelFactory::HartShared;

// Common entry of the recorded HART-side calls. The order is fixed: record, run the hook, then
// check for Fail. A failing call is therefore still in the log, and its hook has run before the
// exception leaves. An exception thrown by the hook itself skips the Fail check.
void Enter(CallLog& log, HartShared& shared, const std::string& method,
           std::vector<std::optional<std::u16string>> arguments = {})
{
    RecordedCall call;
    call.method = method;
    call.arguments = std::move(arguments);
    call.threadId = GetCurrentThreadId();
    // Recorded before the hook runs, so a test that holds the worker inside the hook can already
    // see the call.
    log.Record(std::move(call));
    // The hook is copied under the lock and called after the lock is released. A blocking hook
    // thus does not stall other threads' calls, and a hook may call SetHartHook without locking
    // the same mutex twice.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        auto found = shared.hooks.find(method);
        if (found != shared.hooks.end())
            hook = found->second;
    }
    if (hook)
        hook();
    // The mode is read after the hook, so a mode the hook has just set already counts for this
    // call.
    if (log.Mode(method) == AnswerMode::Fail)
        throw std::runtime_error(method + " failed");
}

class FakeCommunicationProvider : public ICommunicationProvider
{
public:
    // Log and hook table are held by shared pointer, so the provider may outlive the factory that
    // made it.
    FakeCommunicationProvider(std::shared_ptr<CallLog> log, std::shared_ptr<HartShared> shared)
        : m_log(std::move(log)), m_shared(std::move(shared))
    {
    }
    void Initialize(IDTMStatus* status, IFdtInterfaceAccess* access) override
    {
        Enter(*m_log, *m_shared, "ICommunicationProvider::Initialize", {ArgInterface(status), ArgInterface(access)});
    }
    void Terminate() override { Enter(*m_log, *m_shared, "ICommunicationProvider::Terminate"); }
    // Logged under IOptimizable, not ICommunicationProvider; hooks and answer modes for these two
    // methods must use that prefix.
    void StartOptimization() override { Enter(*m_log, *m_shared, "IOptimizable::StartOptimization"); }
    void StopOptimization() override { Enter(*m_log, *m_shared, "IOptimizable::StopOptimization"); }

    // The request side is reached only through the HART access, which is a
    // stand-in here as well: inert answers.
    bool IsInitialized() override { return false; }
    bool IsOnline() override { return false; }
    int GetConnectionState() override { return ConnectionDisconnected; }
    _bstr_t GetCommunicationReference() override { return _bstr_t(u""); }
    SchemaVersion GetParentFdtVersion() override { return SchemaVersion(); }
    // Grants ownership without passing through Enter, so no log entry, hook or answer mode
    // applies, unlike ObtainOwnership of the HART access.
    bool ObtainOwnership(DWORD) override { return true; }
    void ReleaseOwnership() override {}
    void ConnectRequest(const _bstr_t&, const _bstr_t&, const _bstr_t&) override {}
    void DisconnectRequest(const _bstr_t&, const _bstr_t&) override {}
    void TransactionRequest(const _bstr_t&, const _bstr_t&, bool) override {}
    void Abort(const _bstr_t&) override {}
    _bstr_t GetSupportedProtocols() override { return _bstr_t(u""); }
    void SequenceBegin() override {}
    void SequenceStart() override {}
    void SequenceEnd() override {}
    // Returns at once whatever the timeout, and leaves the pending request untouched.
    int WaitForResponse(const _bstr_t&, PendingRequest&, DWORD) override { return WaitDisabled; }
    void ResetRequests() override {}

private:
    std::shared_ptr<CallLog> m_log;
    std::shared_ptr<HartShared> m_shared;
};

class FakeHartAccess : public IHartAccess
{
public:
    FakeHartAccess(std::shared_ptr<CallLog> log, std::shared_ptr<HartShared> shared)
        : m_log(std::move(log)), m_shared(std::move(shared))
    {
    }
    void SetCommunicationProvider(ICommunicationProvider* provider) override
    {
        Enter(*m_log, *m_shared, "IHartAccess::SetCommunicationProvider", {ArgInterface(provider)});
    }
    bool IsConnected() override
    {
        Enter(*m_log, *m_shared, "IHartAccess::IsConnected");
        // Fail has already thrown in Enter, so Yes gives true and any other mode gives false.
        return m_log->Mode("IHartAccess::IsConnected") == AnswerMode::Yes;
    }
    void Disconnect() override { Enter(*m_log, *m_shared, "IHartAccess::Disconnect"); }
    void Abort() override { Enter(*m_log, *m_shared, "IHartAccess::Abort"); }
    void SetConnectParametersNoVersion(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag) override
    {
        Enter(*m_log, *m_shared, "IHartAccess::SetConnectParametersNoVersion",
              {ArgText(static_cast<const WCHAR*>(tag)), ArgNumber(shortAddress),
               ArgText(static_cast<const WCHAR*>(systemTag))});
    }
    // The schema version is not recorded. The logged arguments match those of
    // SetConnectParametersNoVersion, so only the method name tells the two apart.
    void SetConnectParameters(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                              const SchemaVersion&) override
    {
        Enter(*m_log, *m_shared, "IHartAccess::SetConnectParameters",
              {ArgText(static_cast<const WCHAR*>(tag)), ArgNumber(shortAddress),
               ArgText(static_cast<const WCHAR*>(systemTag))});
    }
    void ConnectStored() override { Enter(*m_log, *m_shared, "IHartAccess::ConnectStored"); }
    void Connect(const _bstr_t&, BYTE, const _bstr_t&, const SchemaVersion&) override
    {
        Enter(*m_log, *m_shared, "IHartAccess::Connect");
    }
    _bstr_t DataExchange(BYTE commandNumber, DataExchangeStatus&, const _bstr_t& requestData) override
    {
        Enter(*m_log, *m_shared, "IHartAccess::DataExchange",
              {ArgNumber(commandNumber), ArgText(static_cast<const WCHAR*>(requestData))});
        // The reply is always empty and the status argument is not written; the caller keeps
        // whatever it passed in.
        return _bstr_t(u"");
    }
    bool ObtainOwnership(DWORD) override
    {
        Enter(*m_log, *m_shared, "IHartAccess::ObtainOwnership");
        // Only Fail changes the outcome, by throwing; a No mode still grants ownership.
        return true;
    }
    void ReleaseOwnership() override { Enter(*m_log, *m_shared, "IHartAccess::ReleaseOwnership"); }

private:
    std::shared_ptr<CallLog> m_log;
    std::shared_ptr<HartShared> m_shared;
};

// Appends GenericView and FdtCaptionControl elements to the page's
// UILayoutDescription (enough to see that the page was written).
class FakeLayoutDescriptionWriter : public ILayoutDescriptionWriter
{
public:
    explicit FakeLayoutDescriptionWriter(IXMLDOMDocument2Ptr document) : m_document(std::move(document)) {}
    IXMLDOMElementPtr AddGenericView(ULONG viewId, LONG layoutKind, bool autoLabelSize, ULONG helpContextId) override
    {
        IXMLDOMElementPtr view = m_document->createElement(_bstr_t(u"GenericView"));
        view->setAttribute(_bstr_t(u"viewId"), _variant_t(viewId));
        // Kind 1 gives "DummyLayout"; any other value, such as 0 or 2, gives "SingleColumnLayout".
        view->setAttribute(_bstr_t(u"layout"),
                           _variant_t(layoutKind == 1 ? u"DummyLayout" : u"SingleColumnLayout"));
        view->setAttribute(_bstr_t(u"autoLabelSize"), _variant_t(autoLabelSize ? u"1" : u"0"));
        view->setAttribute(_bstr_t(u"helpContextId"), _variant_t(helpContextId));
        // The document must already contain a UILayoutDescription element; the view goes under the
        // first one found at any depth.
        m_document->selectSingleNode(_bstr_t(u"//UILayoutDescription"))->appendChild(view);
        // Remembered as the parent for captions, so AddGenericView must come before
        // AddCaptionControl, and captions go to the latest view.
        m_view = view;
        return view;
    }
    IXMLDOMElementPtr AddCaptionControl(ULONG controlId, const _bstr_t& label) override
    {
        IXMLDOMElementPtr caption = m_document->createElement(_bstr_t(u"FdtCaptionControl"));
        caption->setAttribute(_bstr_t(u"controlId"), _variant_t(controlId));
        caption->setAttribute(_bstr_t(u"label"), _variant_t(label));
        m_view->appendChild(caption);
        return caption;
    }
    // Returns the whole document, including what it held before the writer was created.
    _bstr_t GetXML() override { return m_document->Getxml(); }

private:
    IXMLDOMDocument2Ptr m_document;
    IXMLDOMElementPtr m_view;
};
} // namespace

FakeDeviceModelFactory::FakeDeviceModelFactory()
    : m_script(std::make_shared<FakeDeviceModel::Script>()), m_hartLog(std::make_shared<CallLog>()),
      m_hartShared(std::make_shared<HartShared>())
{
    // Installed last, when the script, log and hook table already exist. The previous factory is
    // kept for the destructor.
    m_previous = SetDeviceModelFactory(this);
}

FakeDeviceModelFactory::~FakeDeviceModelFactory()
{
    // Restores what the constructor replaced, so nested factories must be destroyed in reverse
    // order of creation.
    SetDeviceModelFactory(m_previous);
}

void FakeDeviceModelFactory::SetCreates(const Creates& creates)
{
    // The switches are read at each create call; objects already handed out are not affected.
    m_creates = creates;
}

void FakeDeviceModelFactory::SetHartHook(const std::string& method, std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_hartShared->mutex);
    // The key is the full logged name, such as "IHartAccess::Connect". A second hook replaces the
    // first, and an empty function turns it off.
    m_hartShared->hooks[method] = std::move(hook);
}

std::unique_ptr<IDeviceModel> FakeDeviceModelFactory::CreateDeviceModel()
{
    if (!m_creates.deviceModel)
        return nullptr;
    // Every model gets the same script, so settings and recorded calls carry over from one model
    // to the next.
    return std::make_unique<FakeDeviceModel>(m_script);
}

std::unique_ptr<ICommunicationProvider> FakeDeviceModelFactory::CreateCommunicationProvider()
{
    if (!m_creates.communicationProvider)
        return nullptr;
    return std::make_unique<FakeCommunicationProvider>(m_hartLog, m_hartShared);
}

// The core is not used, so the access made here has no way back to the DTM object.
std::unique_ptr<IHartAccess> FakeDeviceModelFactory::CreateHartAccess(CDTMBase& /*core*/)
{
    if (!m_creates.hartAccess)
        return nullptr;
    return std::make_unique<FakeHartAccess>(m_hartLog, m_hartShared);
}

std::unique_ptr<IBrandingManager> FakeDeviceModelFactory::CreateBrandingManager()
{
    if (!m_creates.brandingManager)
        return nullptr;
    // The adapter receives neither the log nor the hooks, so its calls do not show up in the HART
    // log.
    return std::make_unique<CBrandingManagerAdapter>();
}

std::unique_ptr<ILayoutDescriptionWriter> FakeDeviceModelFactory::CreateLayoutDescriptionWriter(
    IXMLDOMDocument2Ptr document)
{
    if (!m_creates.layoutWriter)
        return nullptr;
    return std::make_unique<FakeLayoutDescriptionWriter>(std::move(document));
}
} // namespace testsupport
