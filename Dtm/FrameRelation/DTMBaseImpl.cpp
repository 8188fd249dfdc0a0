// Frame relation of CDTMBaseImpl: construction and destruction,
// initialization and termination, the frame's interfaces in the global
// interface table, the channel dictionary and the self-registration of the
// framework's satellite libraries.
#include "Dtm/FrameRelation/DTMBaseImpl.h"

#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/StateTracker.h"
#include "Dtm/UIManager/ContainerServicesImpl.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLLoaderImpl.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ObjBase.h"

namespace
{
// Process-wide; see the class comment.
std::atomic<LONG> g_initializedInstances{0};

// The framework's satellite libraries, registered in this order.
constexpr const WCHAR* kSatelliteLibraries[] = {u"fluxBRIDGESatellite_01.dll", u"fluxBRIDGESatellite_02.dll"};

// No library loader is available to the DTM library here: the satellite
// libraries are registered by their installation.
bool LoadNoLibrary(const _bstr_t&, HRESULT&) { return false; }

std::atomic<CDTMBaseImpl::SatelliteLoader> g_satelliteLoader{&LoadNoLibrary};

void ObserveNothing() {}
std::atomic<CDTMBaseImpl::LastInstanceObserver> g_lastInstanceObserver{&ObserveNothing};

constexpr LONG kLevelWarning = 2;
constexpr LONG kLevelLibraryTrace = 5;
} // namespace

CDTMBaseImpl::CDTMBaseImpl(CFrameInterfaces& frame, CFrameStatus& status, CFrameSignals& signals,
                           CFrameContainer& container, CUIManager& ui, CPersistenceManager& persistence,
                           CDtmDocuments& documents, COnlineStateObserver& onlineState)
    : m_frame(frame), m_status(status), m_signals(signals), m_container(container), m_uiManager(ui),
      m_persistenceManager(persistence), m_documents(documents), m_onlineState(onlineState)
{
    m_status.Attach();
    m_signals.Attach();
    m_container.Attach();
}

CDTMBaseImpl::~CDTMBaseImpl()
{
    // A close request still at work uses this object as its container services.
    m_uiManager.WaitForCloseRequests();
    // Told nothing more once the relation ended, Terminate or not.
    m_onlineState.Detach();
    m_signals.Detach();
    m_container.Detach();
    GetLogger()->Log(kLevelLibraryTrace, LogSource(), KR70_POSITION(u"CDTMBaseImpl::~CDTMBaseImpl"), _bstr_t(u""),
                     _bstr_t(u""));
    m_status.Detach();
    // The parts live on with the DTM object and answer as without frame
    // relation from here on.
    m_uiManager.Terminate();
    m_documents.Close();
    m_persistenceManager.Terminate();
}

// ---- Initialization and termination ----

void CDTMBaseImpl::Initialize(IDeviceSpecificDtm* callback, HMODULE module, CMessageDecoupler* decoupler)
{
    g_initializedInstances.fetch_add(1);
    ++m_ownInitializations;

    m_container.Open(decoupler);
    m_status.Open(callback);

    SelfRegistration(module);

    m_channelDictionary = nullptr;
    m_channelDictionary = CreateChannelDictionary();
    if (!m_channelDictionary)
        throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::Initialize"), ErrorComObjectNotCreated,
                             _bstr_t(u"CChannelDictionary"));

    m_persistenceManager.Open(callback);
    m_documents.Functions().CreateDocument(callback);
    m_documents.Open();
    m_uiManager.Open();
    m_onlineState.Attach();
    m_status.SelectFdt12();
}

void CDTMBaseImpl::Terminate()
{
    const _bstr_t source = LogSource();
    GetLogger()->Log(kLevelLibraryTrace, source, KR70_POSITION(u"CDTMBaseImpl::Terminate"), _bstr_t(u""), _bstr_t(u""));

    m_onlineState.Detach();
    // The container's interfaces and the communication: the frame relation
    // ends, nothing more reaches the frame.
    m_frame.RevokeAll();
    m_status.StateMachine().GetStateTracker()->Clear();

    // Only an instance that counted itself lowers the count: a second
    // Terminate, or one without Initialize, must not take the shared schema
    // cache and language texts away from the DTMs that still live.
    bool lastInstance = false;
    bool counted = false;
    if (m_ownInitializations > 0)
    {
        LONG current = g_initializedInstances.load();
        while (current > 0 && !g_initializedInstances.compare_exchange_weak(current, current - 1))
        {
        }
        if (current > 0)
        {
            counted = true;
            --m_ownInitializations;
            lastInstance = (current == 1);
        }
    }
    if (!counted)
    {
        GetLogger()->Log(kLevelWarning, source, KR70_POSITION(u"CDTMBaseImpl::Terminate"),
                         _bstr_t(u"Imbalance between Initialize and Terminate detected!"), _bstr_t(u""));
    }
    else if (lastInstance)
    {
        g_lastInstanceObserver.load()();
        // The schemas stay for the next DTM of the same, unchanged folder; a
        // DTM initialized since the count reached 0 keeps them and the texts.
        if (GetXMLLoader()->SetCacheAsideWithoutUsers(g_initializedInstances))
            GetLanguageSupport()->Clear();
    }

    if (CContainerServicesImpl::GetDTMLookupCount() != 0)
    {
        GetLogger()->Log(kLevelWarning, source, KR70_POSITION(u"CDTMBaseImpl::Terminate"),
                         _bstr_t(u"Imbalance between GetDTMForSystemTag and ReleaseDTMForSystemTag detected!"),
                         _bstr_t(u""));
    }

    // The channel objects are detached by their maker, the DTM object's
    // channels part, when the DTM object terminates.
    // Released, not emptied: a frame may still hold the collection.
    m_channelDictionary = nullptr;
}

LONG CDTMBaseImpl::GetInitializedInstanceCount() { return g_initializedInstances.load(); }
LONG CDTMBaseImpl::GetDTMLookupCount() { return CContainerServicesImpl::GetDTMLookupCount(); }
void CDTMBaseImpl::CountDTMLookup() { CContainerServicesImpl::CountDTMLookup(); }
void CDTMBaseImpl::CountDTMRelease() { CContainerServicesImpl::CountDTMRelease(); }

CDTMBaseImpl::SatelliteLoader CDTMBaseImpl::SetSatelliteLoader(SatelliteLoader loader)
{
    return g_satelliteLoader.exchange(loader ? loader : &LoadNoLibrary);
}

CDTMBaseImpl::LastInstanceObserver CDTMBaseImpl::SetLastInstanceObserver(LastInstanceObserver observer)
{
    return g_lastInstanceObserver.exchange(observer ? observer : &ObserveNothing);
}

// ---- Self-registration and channel dictionary ----

IFdtChannelCollectionPtr CDTMBaseImpl::CreateChannelDictionary()
{
    IFdtChannelCollectionPtr dictionary;
    IUnknown* unknown = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ChannelDictionary, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(&unknown))) ||
        unknown == nullptr)
        return dictionary;
    if (SUCCEEDED(OleRun(unknown)))
    {
        IFdtChannelCollection* collection = nullptr;
        if (SUCCEEDED(
                unknown->QueryInterface(uuidof<IFdtChannelCollection>(), reinterpret_cast<void**>(&collection))) &&
            collection != nullptr)
            dictionary.Attach(collection);
    }
    unknown->Release();
    return dictionary;
}

void CDTMBaseImpl::SelfRegistration(HMODULE module)
{
    if (module == nullptr)
        return;
    if (CreateChannelDictionary())
        return;

    for (const WCHAR* library : kSatelliteLibraries)
    {
        HRESULT result = E_FAIL;
        try
        {
            // There is no system folder of shared libraries to search here
            // (the "system folder cannot be read" case): the satellite is
            // looked for beside the DTM library only.
            const SatelliteLoader loader = g_satelliteLoader.load();
            HRESULT registered = E_FAIL;
            if (loader(CombinePath(GetModuleFolder(module), _bstr_t(library)), registered))
                result = registered;
        }
        KR70_CATCH_LOG(LogSource(), u"CDTMBaseImpl::SelfRegistration")

        if (FAILED(result))
            throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::SelfRegistration"), ErrorComObjectNotCreated,
                                 _bstr_t(u""));
    }
}

IFdtChannelCollectionPtr CDTMBaseImpl::GetChannelDictionary() { return m_channelDictionary; }

// ---- Frame interfaces ----

void CDTMBaseImpl::SetContainer(IFdtContainer* container)
{
    m_frame.SetContainer(container);
    if (container == nullptr)
        return;

    _bstr_t path;
    const HRESULT hr = container->GetXMLSchemaPath(path.GetAddress());
    if (FAILED(hr) || path.length() == 0)
        throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::SetContainer"), ErrorSchemaPathNotAvailable, _bstr_t(u""));
    m_xmlSchemaPath.Set(path);
    GetXMLLoader()->LoadSchemas(path);
}

// ---- Plain values ----

void CDTMBaseImpl::SetInformationXML(const _bstr_t& information) { m_informationXML.Set(information); }
_bstr_t CDTMBaseImpl::GetInformationXML() { return m_informationXML.Get(); }
_bstr_t CDTMBaseImpl::GetXMLSchemaPath() { return m_xmlSchemaPath.Get(); }

void CDTMBaseImpl::SetUserInfo(const _bstr_t& userInformation)
{
    try
    {
        m_documents.User().LoadFromXML(userInformation);
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::SetUserInfo")
}

void CDTMBaseImpl::SetDeviceType(CDeviceType* deviceType)
{
    GetLogger()->Log(kLevelLibraryTrace, LogSource(), KR70_POSITION(u"CDTMBaseImpl::SetDeviceType"), _bstr_t(u""),
                     _bstr_t(u""));
    if (deviceType == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::SetDeviceType"), ErrorInvalidArgument,
                             _bstr_t(u"deviceType"));
    deviceType->CopyTo(m_documents.Type());
}

_bstr_t CDTMBaseImpl::LogSource() noexcept
{
    try
    {
        // 528 before Initialize handed the status the DTM object's hooks.
        return m_status.GetTag();
    }
    catch (...)
    {
        // A log source is never worth a failure.
    }
    return _bstr_t();
}
