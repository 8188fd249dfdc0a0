// CDTMBase: life cycle (Initialize, Terminate, destruction, the asynchronous
// release from the decoupler window), the accessors of the delegate's
// members, the DTM information document (IDtmInformation) and the log
// source.
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/FrameRelation/FrameRelationParts.h"
#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Dtm/Documents/DTMInformationDocumentFactory.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"

namespace
{
constexpr LONG kLevelError = 1;
constexpr LONG kLevelLibraryTrace = 5;
const WCHAR* const kLanguageAtStart = u"1033";
} // namespace

CDTMBase::CDTMBase(IDeviceSpecificDtm& device)
    : m_device(device), m_texts(std::make_shared<CLanguageSupportImpl>()),
      m_channels(*this, m_texts, m_status, m_signals, m_container,
                 [this] { return Delegate(u"CDtmChannels::GetChannelDictionary").GetChannelDictionary(); },
                 [this]() -> CPersistenceManager& { return *GetPersistenceManager(); }),
      m_parameters(*this, m_texts, m_device, m_status, m_signals, m_documents, m_channels, m_outgoing,
                   [this]() -> CDTMParameterDocumentImpl& { return m_documents.ParameterDocument(); },
                   [this]() -> CPersistenceManager& { return *GetPersistenceManager(); }),
      m_identification(*this, m_texts, m_device, m_status, m_signals, [this] {
          return Delegate(u"CDeviceIdentification::GetDeviceIdentificationInformation").GetXMLSchemaPath();
      })
{
    // The composition root: the frame relation's parts are wired with each
    // other here, once; the delegate only turns their relation state on and
    // off. The container services find the channels through this object's
    // channels part (which makes the channels it set aside first); the
    // parameter document reads this object's parameter part.
    WireFrameRelationParts(m_status, m_signals, m_container, m_uiManager, m_persistenceManager, m_documents,
                           m_onlineState, m_channels, &m_parameters);
}

CDTMBase::~CDTMBase()
{
    // The device-specific object may be gone already: the tag is not asked for.
    GetLogger()->Log(kLevelLibraryTrace, _bstr_t(u""), KR70_POSITION(u"CDTMBase::~CDTMBase"), _bstr_t(u""),
                     _bstr_t(u""));
    m_inDestruction = true;
    if (CMessageDecoupler* decoupler = m_pDecoupler)
    {
        // The DTM object goes without its asynchronous release (its final
        // construction failed, or it was never prepared for release). Its
        // window would otherwise outlive it with a receiver that no longer
        // exists. Destroying the window ends in the decoupler's final
        // message, which deletes the decoupler; AsynchronousReleaseDTM
        // ignores that call. A window that was never created leaves the
        // decoupler to us.
        // (The window's own DestroyWindow would touch the decoupler after it
        // deleted itself: the handle is destroyed directly.)
        m_pDecoupler = nullptr;
        const HWND window = decoupler->m_hWnd;
        if (window != nullptr && ::IsWindow(window))
            ::DestroyWindow(window);
        else
            delete decoupler;
    }
    try
    {
        m_selfReference = nullptr;
    }
    catch (...)
    {
        // A destructor lets nothing escape.
    }
}

// ---- Life cycle ----

bool CDTMBase::Initialize(HMODULE module, IUnknownPtr selfReference)
{
    if (m_initializeCalled)
    {
        // One frame relation in this object's life: its parts are wired
        // once, and a second delegate would end the first one's state in them.
        GetLogger()->Log(kLevelError, LogSource(), KR70_POSITION(u"CDTMBase::Initialize"),
                         _bstr_t(u"The DTM object is initialized only once!"), _bstr_t(u""));
        return false;
    }
    m_initializeCalled = true;
    bool result = false;
    try
    {
        m_selfReference = selfReference;

        auto decoupler = std::make_unique<CMessageDecoupler>();
        decoupler->Create(static_cast<IDecoupledMessages*>(this));
        m_pDecoupler = decoupler.release();

        m_device.ConfigureLogger();

        m_pImpl = std::make_unique<CDTMBaseImpl>(m_frameInterfaces, m_status, m_signals, m_container, m_uiManager,
                                                 m_persistenceManager, m_documents, m_onlineState);
        m_pImpl->Initialize(&m_device, module, m_pDecoupler);
        result = true;

        m_device.SetLanguage(_bstr_t(kLanguageAtStart));
        m_status.SetLanguageId(_bstr_t(kLanguageAtStart));
    }
    KR70_CATCH_LOG(LogSource(), u"")

    Trace(KR70_POSITION(u"CDTMBase::Initialize"));
    return result;
}

void CDTMBase::Terminate()
{
    m_device.EndThreads();
    Trace(KR70_POSITION(u"CDTMBase::Terminate"));
    if (!m_pImpl)
        return;
    try
    {
        m_pImpl->Terminate();
    }
    KR70_CATCH_LOG(LogSource(), u"")
    // The frame may hold a channel beyond the DTM's end: from here on it
    // refuses instead of reaching the ended relation.
    m_channels.DetachChannels();
    try
    {
        // reset() clears the member before the delegate is destroyed, so that
        // calls coming back during its destruction find no delegate; the
        // delegate ends the parts it wired.
        m_pImpl.reset();
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CDTMBase::AsynchronousReleaseDTM()
{
    if (m_inDestruction)
        return; // the destructor closed the window; nothing is released twice
    // The scope holds the table: the release below may destroy this object.
    const Threading::CThreadContextScope scope(m_texts);
    // The decoupler deletes itself when this call returns.
    m_pDecoupler = nullptr;

    Trace(KR70_POSITION(u"CDTMBase::AsynchronousReleaseDTM"));
    Notification().SignalPreparedToRelease();
    Terminate();

    // Possibly the last reference: the object may be destroyed inside this
    // call, so no member may be touched afterwards.
    IUnknown* self = m_selfReference.Detach();
    if (self != nullptr)
        self->Release();
}

void CDTMBase::OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    if (message != WM_DECOUPLED_MESSAGE)
        return;
    const Threading::CThreadContextScope scope(m_texts);
    // The sender handed the text over with the message.
    std::unique_ptr<_bstr_t> invokeId(reinterpret_cast<_bstr_t*>(wParam));
    if (!invokeId || !m_pImpl)
        return;
    m_container.CloseActiveXRequest(*invokeId, false);
}

void CDTMBase::OnDiscardedMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    if (message == WM_DECOUPLED_MESSAGE)
        delete reinterpret_cast<_bstr_t*>(wParam);
}

// ---- Accessors ----

CDTMBaseImpl& CDTMBase::Delegate(const WCHAR* method)
{
    if (!m_pImpl)
        throw CBaseException(KR70_POSITION(method), ErrorClassNotInitialized, _bstr_t(u""));
    return *m_pImpl;
}

CUIManager* CDTMBase::GetUIManager()
{
    Delegate(u"CDTMBase::GetUIManager");
    return &m_uiManager;
}
CPersistenceManager* CDTMBase::GetPersistenceManager()
{
    Delegate(u"CDTMBase::GetPersistenceManager");
    return &m_persistenceManager;
}

CDeviceModelEnvironment CDTMBase::DeviceModelEnvironment()
{
    // Bound while the delegate lives (528 without it), but the device model
    // outlives it: it holds the parts, which refuse once it ended, never the
    // delegate's own objects.
    Delegate(u"CDTMBase::DeviceModelEnvironment");
    CDeviceModelEnvironment environment;
    environment.notification = &m_signals;
    environment.controls = &m_uiManager;
    environment.containerServices = &m_container;
    environment.status = &m_status;
    environment.persistence = &m_persistenceManager;
    environment.documents = &m_documents;
    environment.channels = &m_channels;
    environment.channelHost = &m_channels;
    return environment;
}

// ---- Log source ----

_bstr_t CDTMBase::LogSource() noexcept
{
    try
    {
        if (m_pImpl)
            return m_status.GetTag();
        return m_device.GetTag();
    }
    catch (...)
    {
        // A log source is never worth a failure.
    }
    return _bstr_t();
}

// ---- IDtmInformation ----

_bstr_t CDTMBase::GetInformationXML()
{
    CDTMBaseImpl& impl = Delegate(u"CDTMBase::GetInformationXML");
    const _bstr_t cached = impl.GetInformationXML();
    if (cached.length() != 0)
        return cached;

    _bstr_t text = m_device.GetInformationXML();
    if (text.length() == 0)
    {
        std::unique_ptr<CDTMInformationDocumentImpl> document(CreateDTMInformationDocument());
        if (!document)
            throw CBaseException(KR70_POSITION(u"CDTMBase::GetInformationXML"), ErrorComObjectNotCreated,
                                 _bstr_t(u"CDTMInformationDocumentImpl"));
        document->SetStatusProvider(&m_status);
        m_device.FillInformationDocument(*document);
        text = document->GetXML();
    }
    impl.SetInformationXML(text);
    return text;
}

HRESULT CDTMBase::_GetInformation(BSTR* information)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetInformation"));
    if (information == nullptr)
        return E_POINTER;
    *information = nullptr;

    _bstr_t text(u"");
    try
    {
        Status().VerifyCondition(DTMCondition_IDtmInformation);
        text = GetInformationXML();
        m_outgoing.Validate(text, COutgoingDocuments::Kind::Information, KR70_POSITION(u"CDTMBase::_GetInformation"));
    }
    KR70_CATCH_LOG(LogSource(), u"")

    try
    {
        GetLogger()->Log(kLevelLibraryTrace, LogSource(), KR70_POSITION(u"CDTMBase::_GetInformation"),
                         _bstr_t(u"Returned information XML"), text);
        *information = text.copy();
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}
