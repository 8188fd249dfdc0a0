#include "Dtm/CoreImpl/DTMCoreImpl.h"

using CoreParts::Service;

#include "Common/Conversions.h"
#include "Contracts/UiKinds.h"
#include "Dtm/DeviceModel/IBrandingManager.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/IHARTDeviceModel.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IPersistenceService.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/CoreImpl/DeviceModelFactory.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Dtm/HART/ICommunicationProvider.h"
#include "Dtm/HART/IHartAccess.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Frame/StateTracker.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/XMLLoaderImpl.h"
#include "Dtm/CoreImpl/DTMCoreIds.h"
#include "Contracts/ControlNotifications.h"

#include <cstdint>

namespace
{
// The data set changed by a commit: modified, marked dirty, and the frame
// asked to save it (worker; 528 without the frame relation).
void DataSetCommitted(IDTMStatus& status, IDataSetPersistence& persistence)
{
    status.SetDataSetState(DataSetState_validModified);
    persistence.SetDirty();
    persistence.RequestSaveIfDirty();
}

// The installed device-model factory (null: none).
IDeviceModelFactory* Factory()
{
    return GetDeviceModelFactory();
}
} // namespace

CDTMCoreImpl::CDTMCoreImpl()
    : m_pCommunicationProvider(Factory() != nullptr ? Factory()->CreateCommunicationProvider() : nullptr),
      m_pBrandingManager(Factory() != nullptr ? Factory()->CreateBrandingManager() : nullptr),
      m_pHartAccess(Factory() != nullptr ? Factory()->CreateHartAccess(m_adapter) : nullptr),
      m_pDeviceModel(Factory() != nullptr ? Factory()->CreateDeviceModel() : nullptr),
      m_settings(m_adapter.Controls()),
      m_information(m_pBrandingManager.get()),
      m_editSession([model = m_pDeviceModel.get()] { return model; },
                    [&status = m_adapter.Status(), &dataSet = m_adapter.DataSetPersistence()] {
                        DataSetCommitted(status, dataSet);
                    }),
      m_tagAndAddress(m_pDeviceModel.get(), m_editSession),
      m_functions(m_adapter.Notification()),
      m_onlineMemory(m_pDeviceModel.get()),
      m_writes({m_pDeviceModel.get(), &IDeviceModel::GetParameters}, m_held, m_onlineMemory, m_contexts.write,
               m_contexts.write.read),
      m_online(m_pDeviceModel.get(), m_pHartAccess.get(), m_adapter.FrameStatus(), m_adapter.Controls(),
               m_adapter.Container()),
      m_contexts(MakeContexts()),
      m_transfers(m_adapter, m_adapter.Texts(), m_adapter.Status(), m_requests, m_editSession, m_transferBook,
                  m_contexts.transfer, m_communication),
      m_runner(m_adapter, {m_pDeviceModel.get(), &IDeviceModel::GetParameters}, m_communication),
      m_requests(m_runner),
      m_parameterAccess(m_pDeviceModel.get(), m_adapter, m_adapter.Texts(), m_adapter.FrameStatus(),
                        m_adapter.Documents(), m_adapter.DataSet(), m_requests,
                        m_editSession, m_writes, m_online, m_contexts),
      m_methods(m_pDeviceModel.get(), m_adapter, m_adapter.Texts(), m_requests, m_contexts.method),
      m_user(m_adapter, m_adapter.Texts(), m_adapter.Container()),
      m_documentation(m_adapter, m_adapter.Texts(), m_adapter.Status(), m_adapter.Documents(), m_requests,
                      m_contexts.print),
      m_release(m_pDeviceModel.get(), m_pCommunicationProvider.get(), m_contexts.connection,
                m_adapter.Notification(), m_adapter, m_requests, m_communication)
{
}

RequestContexts CDTMCoreImpl::MakeContexts()
{
    IDeviceModel* model = m_pDeviceModel.get();
    // The frame relation's contracts: the DTM object's parts, each refusing
    // while the relation is off.
    IDTMNotification& frame = m_adapter.Notification();
    IControlNotification& controls = m_adapter.Controls();
    IDataSetLock& dataSet = m_adapter.DataSet();
    ILogSource& log = m_adapter;
    const ReadContext read{.device = m_online, .memory = m_onlineMemory};
    return {
        .transfer = {.book = m_transferBook,
                     .edits = m_editSession,
                     .dataSet = dataSet,
                     .frame = frame,
                     .controls = controls,
                     .online = m_writes,
                     .upload = {model, &IDeviceModel::GetUploadService},
                     .download = {model, &IDeviceModel::GetDownloadService},
                     .consistency = {model, &IDeviceModel::GetOnlineConsistencyService},
                     .log = log},
        .apply = {.edits = m_editSession, .dataSet = dataSet, .controls = controls, .log = log},
        .method = {.operations = {model, &IDeviceModel::GetOperations}, .controls = controls, .log = log},
        .write = {.device = m_online,
                  .memory = m_onlineMemory,
                  .held = m_held,
                  .audit = m_editSession,
                  .frame = frame,
                  .read = read},
        .print = {.documentation = {model, &IDeviceModel::GetDocumentationService},
                  .identification = {model, &IDeviceModel::GetIdentificationService},
                  .device = m_online},
        .editAction = {.device = m_online,
                       .identification = {model, &IDeviceModel::GetIdentificationService},
                       .ui = {model, &IDeviceModel::GetUIService},
                       .frame = frame,
                       .controls = controls},
        .deviceCheck = {.device = m_online,
                        .consistency = {model, &IDeviceModel::GetOnlineConsistencyService},
                        .communication = {model, &IDeviceModel::GetCommunication},
                        .controls = controls},
        .action = {.documentation = {model, &IDeviceModel::GetDocumentationService},
                   .audit = {model, &IDeviceModel::GetAuditService}},
        .connection = {.provider = m_pCommunicationProvider.get(),
                       .hartAccess = m_pHartAccess.get(),
                       .communication = m_communication},
    };
}

CDTMCoreImpl::~CDTMCoreImpl()
{
    // An object that was never terminated ends its frame relation here,
    // while this object is whole: the relation asks it for the tag as it goes.
    if (m_adapter.HasDelegate())
    {
        try
        {
            m_adapter.Terminate();
        }
        catch (...)
        {
            // A destructor lets nothing escape.
        }
    }
    m_release.EndThreads(u"CDTMCoreImpl::~CDTMCoreImpl");

    // The device model goes first: its services use the other collaborators.
    // Its replies no longer reach the device's values held.
    m_writes.Bind(false);
    m_pDeviceModel.reset();
    m_pHartAccess.reset();
    m_pBrandingManager.reset();
    m_pCommunicationProvider.reset();
}

void CDTMCoreImpl::EndThreads() noexcept
{
    m_release.EndThreads(u"CDTMCoreImpl::EndThreads");
}

bool CDTMCoreImpl::Initialize(HMODULE module, IUnknownPtr selfReference)
{
    m_settings.Read(module);
    // Without branding data the DTM still starts.
    m_information.Read();
    return m_adapter.Initialize(module, selfReference);
}

// Runs at the first InitNew or inside the first load. A load that fails
// after it leaves the DTM without device type, so InitNew or another load
// runs it again: the registrations are made once, the tag and the address
// are set anew each time.
void CDTMCoreImpl::InitializeDTM(CDeviceType& deviceType)
{
    const bool firstTime = !m_setUp;
    if (firstTime)
        CDtmFunctions::AddTo(m_adapter.Documents().FunctionList());
    const _bstr_t deviceTypeName = deviceType.GetVerInfo_Name();
    m_information.SetDeviceTypeName(deviceTypeName);
    m_tagAndAddress.SetUp(deviceTypeName);
    if (firstTime)
        InitializeDeviceModel();
    m_tagAndAddress.LinkWithDeviceModel();
    if (!firstTime)
        return;

    // The order of the object sections in the data-set stream.
    CPersistenceManager* persistence = m_adapter.GetPersistenceManager();
    m_tagAndAddress.RegisterWith(*persistence);
    if (IPersistenceService* service = Service(m_pDeviceModel.get(), &IDeviceModel::GetPersistenceService))
        if (IPersistence* object = service->GetPersistence())
            persistence->RegisterPersistentObject(object);

    CStateTracker* tracker = m_adapter.FrameStatus().StateMachine().GetStateTracker();
    // After a load the address is linked before the frame hears of the functions.
    tracker->RegisterStateObserver(DTMState_ExistingCreated, &m_tagAndAddress);
    tracker->RegisterTransitionObserver(DTMState_CommunicationSet, DTMState_Configured, &m_functions);
    tracker->RegisterTransitionObserver(DTMState_Configured, DTMState_CommunicationSet, &m_functions);
    tracker->RegisterStateObserver(DTMState_ExistingCreated, &m_functions);
    m_setUp = true;
}

void CDTMCoreImpl::InitializeDeviceModel()
{
    auto* hartDeviceModel = dynamic_cast<IHARTDeviceModel*>(m_pDeviceModel.get());
    if (hartDeviceModel == nullptr || !m_pHartAccess)
    {
        m_adapter.Notification().SignalError(_bstr_t(u"No Device Model available. DTM won't work."));
        return;
    }
    // Texts every object's device model holds: one of each for the process.
    static const _bstr_t offlineControl(kOfflineControlProgId);
    static const _bstr_t onlineControl(kOnlineControlProgId);
    hartDeviceModel->Initialize(m_adapter.DeviceModelEnvironment(), *m_pHartAccess, 1, offlineControl, onlineControl);
    // Every reply of the device tells the device's values held (and, during
    // a transfer, the online values) what the device holds.
    m_writes.Bind(true);

    if (IDocumentationService* documentation = m_pDeviceModel->GetDocumentationService())
    {
        static const _bstr_t offlineName(u"Offline UI");
        static const _bstr_t offlineSection(u"offline section");
        static const _bstr_t onlineName(u"Online UI");
        static const _bstr_t onlineSection(u"online section");
        documentation->AddSection(2, 1, offlineName, offlineSection);
        documentation->AddSection(3, 2, onlineName, onlineSection);
    }
    if (IUIService* ui = m_pDeviceModel->GetUIService())
    {
        ui->SetBrandingManager(m_pBrandingManager.get());
        ui->SetCyclicInterval(10);
    }
}

void CDTMCoreImpl::GetClassID(CLSID& classId)
{
    classId = CLSID_DTMCore;
}

void CDTMCoreImpl::GetItem(const _bstr_t& name, _variant_t& value)
{
    const HRESULT cleared = VariantClear(&value);
    if (FAILED(cleared))
        _com_issue_error(cleared);

    if (m_information.GetItem(name, value))
        return;
    if (name == _bstr_t(u"IsIdentityCheckNeeded"))
    {
        // A failed check is reported once; the next read asks for a new check.
        value = CConversions::to_string(m_online.IdentityCheckNeeded());
    }
    else if (name == _bstr_t(u"IsConsistencyUploadNeeded"))
    {
        if (IOnlineConsistencyService* consistency = Service(m_pDeviceModel.get(), &IDeviceModel::GetOnlineConsistencyService))
            value = CConversions::to_string(!consistency->IsActive());
    }
    else if (name == _bstr_t(kOfflineEditStateItem))
        value = m_transfers.OfflineEditState();
    else if (name == _bstr_t(u"CyclicTimeInterval"))
        value = _variant_t(m_settings.CyclicInterval());
}

bool CDTMCoreImpl::SetItem(const _bstr_t& name, const _variant_t& value)
{
    if (name == _bstr_t(u"MaxNumberOfWorkerQueueItems"))
    {
        m_requests.SetMaxItems(CConversions::to_uint(_bstr_t(value), 10));
        return true;
    }
    if (name == _bstr_t(u"PrintRequest"))
    {
        const UINT functionId = CConversions::to_uint(_bstr_t(value), 10);
        if (IDocumentationService* documentation = Service(m_pDeviceModel.get(), &IDeviceModel::GetDocumentationService))
            documentation->RequestPrinting(static_cast<LONG>(functionId));
        return true;
    }
    throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::SetItem"), ErrorItemNotFound, _bstr_t(u""));
}

// ---- Communication ----

bool CDTMCoreImpl::SetCommunication()
{
    bool result = false;
    try
    {
        m_online.ForgetIdentity();
        if (IOnlineConsistencyService* consistency = Service(m_pDeviceModel.get(), &IDeviceModel::GetOnlineConsistencyService))
            consistency->Deactivate();
        if (m_pCommunicationProvider)
            m_pCommunicationProvider->Initialize(&m_adapter.Status(), &m_adapter.FrameInterfaces());
        if (m_pHartAccess)
        {
            m_pHartAccess->SetCommunicationProvider(m_pCommunicationProvider.get());
            m_tagAndAddress.SetConnectParameters(*m_pHartAccess);
        }
        m_writes.ClearMarks();
        // Only now, all of it set up: a worker still running (an edit
        // session starts it) ran nothing that needs the device until here,
        // and runs nothing that needs it until it has run the cache below.
        const std::uint32_t setting = m_communication.SetAnew();
        result = true;

        // The worker caches the frame's communication interface in its own
        // apartment before any other request.
        m_requests.Start();
        m_requests.Queue(
            std::make_unique<CConnectionRequest>(CConnectionRequest::Kind::Cache, m_contexts.connection, setting));
    }
    KR70_CATCH_LOG(m_adapter.LogSource(), u"CDTMCoreImpl::SetCommunication")
    return result;
}

bool CDTMCoreImpl::PrepareToReleaseCommunication(bool& asynchronous)
{
    // Asked from within a release without preparation (served while it waits
    // for the worker): that release answers TRUE and the frame may set the
    // communication anew at once, which a shutdown thread started here would
    // then stop again.
    if (m_release.ReleasingNow())
        throw CBaseException(KR70_POSITION(u"CDTMBase::_PrepareToReleaseCommunication"), ErrorDtmBusy,
                             _bstr_t(u"The communication is being released: prepare its release once it is "
                                     u"set anew"));
    // Without the thread the adapter signals the end itself.
    asynchronous = m_release.Start();
    return true;
}

bool CDTMCoreImpl::ReleaseCommunication()
{
    // A frame that did not wait for the end of the release is refused: the
    // shutdown thread still stops the worker and terminates the provider that
    // a SetCommunication after this call would set up.
    if (m_release.AtWork())
        throw CBaseException(KR70_POSITION(u"CDTMBase::_ReleaseCommunication"), ErrorDtmBusy,
                             _bstr_t(u"The release of the communication is still at work: release it once "
                                     u"OnPreparedToReleaseCommunication has come"));
    // A frame that never asked for the release: the worker and the provider
    // stop here, before the communication goes, so that nothing talks
    // through it afterwards and a later SetCommunication sets up a DTM that works.
    if (!m_communication.IsReleased())
        m_release.ReleaseNow();
    return true;
}

bool CDTMCoreImpl::PrepareToRelease()
{
    m_release.StopWorker();
    return true;
}
