#include "Dtm/CoreImpl/DTMCoreImpl.h"
#include "Dtm/CoreImpl/SettingsFile.h"

using CoreParts::Service;

#include "Common/Conversions.h"
#include "Contracts/UiKinds.h"
#include "Dtm/DeviceModel/IBrandingManager.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/IExportService.h"
#include "Dtm/DeviceModel/IHARTDeviceModel.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameterAction.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IPersistenceService.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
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
#include "Framework/DTMInformationDocumentFactory.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Dtm/CoreImpl/DTMCoreIds.h"
#include "Contracts/ControlNotifications.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr WCHAR kSettingsFile[] = u".\\XML\\DTMSettings.xml";
constexpr WCHAR kBrandingFile[] = u".\\XML\\DTMInfo.xml";
constexpr WCHAR kLanguageFile[] = u".\\NLS\\Language.xml";
constexpr WCHAR kLogFolder[] = u"Zenvard\\DTMlogging";
constexpr WCHAR kDefaultLanguage[] = u"1033";

// The about control's ProgID (the DTM's own controls': kOfflineControlProgId ...).
constexpr WCHAR kAboutControlProgId[] = u"NexaAboutUI.UICtrl";
// Function availability of the function manager.
constexpr LONG kAvailableWithCommunication = 0;
constexpr LONG kAvailableAlways = 2;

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

// The text after the first backslash of the name, or the whole name.
_bstr_t AfterFirstBackslash(const _bstr_t& name)
{
    const std::u16string text(name.length() == 0 ? u"" : static_cast<const WCHAR*>(name));
    const std::size_t at = text.find(u'\\');
    return _bstr_t(at == std::u16string::npos ? text.c_str() : text.substr(at + 1).c_str());
}
} // namespace

CDTMCoreImpl::CDTMCoreImpl()
    : m_pCommunicationProvider(Factory() != nullptr ? Factory()->CreateCommunicationProvider() : nullptr),
      m_pBrandingManager(Factory() != nullptr ? Factory()->CreateBrandingManager() : nullptr),
      m_pHartAccess(Factory() != nullptr ? Factory()->CreateHartAccess(m_adapter) : nullptr),
      m_pDeviceModel(Factory() != nullptr ? Factory()->CreateDeviceModel() : nullptr),
      m_editSession([model = m_pDeviceModel.get()] { return model; },
                    [&status = m_adapter.Status(), &relation = m_adapter.RelationHandle()] {
                        DataSetCommitted(status, relation);
                    }),
      m_onlineMemory(m_pDeviceModel.get()),
      m_writes({m_pDeviceModel.get(), &IDeviceModel::GetParameters}, m_held, m_onlineMemory, m_contexts.write,
               m_contexts.write.read),
      m_online(m_pDeviceModel.get(), m_pHartAccess.get(), m_adapter.FrameStatus(), m_adapter.RelationHandle(),
               m_adapter.Container()),
      m_contexts(MakeContexts()),
      m_transfers(m_adapter, m_adapter.Texts(), m_adapter.Status(), m_requests, m_editSession, m_transferBook,
                  m_contexts.transfer, m_communication),
      m_runner(m_adapter, {m_pDeviceModel.get(), &IDeviceModel::GetParameters}, m_communication),
      m_requests(m_runner),
      m_parameterAccess(m_pDeviceModel.get(), m_adapter, m_adapter.Texts(), m_adapter.FrameStatus(),
                        m_adapter.RelationHandle(), m_adapter.RelationHandle().DataSetLock(), m_requests,
                        m_editSession, m_writes, m_online, m_contexts),
      m_methods(m_pDeviceModel.get(), m_adapter, m_adapter.Texts(), m_requests, m_contexts.method),
      m_user(m_adapter, m_adapter.Texts(), m_adapter.Container()),
      m_documentation(m_adapter, m_adapter.Texts(), m_adapter.Status(), m_adapter.RelationHandle(), m_requests,
                      m_contexts.print),
      m_release(m_pDeviceModel.get(), m_pCommunicationProvider.get(), m_contexts.connection,
                m_adapter.Notification(), m_adapter, m_requests, m_communication)
{
}

RequestContexts CDTMCoreImpl::MakeContexts()
{
    IDeviceModel* model = m_pDeviceModel.get();
    // The frame relation's contracts through the relation handle: the
    // relation's while it is attached, looked up at each call; the signals
    // are the DTM object's own part.
    CFrameRelationHandle& relation = m_adapter.RelationHandle();
    IDTMNotification& frame = m_adapter.Notification();
    IControlNotification& controls = relation;
    IDataSetLock& dataSet = relation.DataSetLock();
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
    StopThreads(u"CDTMCoreImpl::~CDTMCoreImpl");

    // The device model goes first: its services use the other collaborators.
    // Its replies no longer reach the device's values held.
    m_writes.Bind(false);
    m_pDeviceModel.reset();
    m_pHartAccess.reset();
    m_pBrandingManager.reset();
    m_pCommunicationProvider.reset();
}

void CDTMCoreImpl::StopThreads(const WCHAR* method) noexcept
{
    try
    {
        m_release.WaitForThreads();
        if (m_requests.IsRunning())
        {
            m_requests.Discard();
            m_requests.Stop(true);
        }
    }
    KR70_CATCH_LOG(_bstr_t(u""), method)
}

void CDTMCoreImpl::EndThreads() noexcept
{
    StopThreads(u"CDTMCoreImpl::EndThreads");
}

bool CDTMCoreImpl::Initialize(HMODULE module, IUnknownPtr selfReference)
{
    m_settings.dtmFolder = GetModuleFolder(module);
    ReadSettings();
    // Without branding data the DTM still starts.
    if (m_pBrandingManager)
        m_pBrandingManager->Initialize(_bstr_t(kBrandingFile));
    return m_adapter.Initialize(module, selfReference);
}

void CDTMCoreImpl::ReadSettings()
{
    // Read once per process while the file stays as it is (CSettingsFile);
    // no logger yet: a failure ends the reading silently, keeping what was read.
    try
    {
        const std::shared_ptr<const CSettingsFile::Values> values =
            CSettingsFile::Read(CombinePath(m_settings.dtmFolder, _bstr_t(kSettingsFile)));
        if (values->logLevel)
            m_settings.logLevel = *values->logLevel;
        if (values->logFileName)
            m_settings.logFileName = *values->logFileName;
        if (values->truncate)
            m_settings.truncate = *values->truncate;
        if (values->cyclicInterval)
            m_settings.cyclicInterval = *values->cyclicInterval;
    }
    catch (...)
    {
    }
}

_bstr_t CDTMCoreImpl::BuildLoggerConfiguration()
{
    // As on Windows 6 or later: the log lives in the per-user application-data
    // folder, named by the part of the file name after its first backslash.
    const _bstr_t name = AfterFirstBackslash(m_settings.logFileName);
    const _bstr_t folder = GetAppDataFolder() + _bstr_t(u"\\") + _bstr_t(kLogFolder);
    const _bstr_t path = CombinePath(folder, name);
    CreateDirectoryPath(folder);
    return _bstr_t(u"<Configuration outFile='") + CXMLUtilities::EscapeAttributeText(path) + _bstr_t(u"' truncate='") +
           CXMLUtilities::EscapeAttributeText(m_settings.truncate) + _bstr_t(u"' logLevel='") + CXMLUtilities::EscapeAttributeText(m_settings.logLevel) + _bstr_t(u"'/>");
}

void CDTMCoreImpl::ConfigureLogger()
{
    // A logger that cannot be configured stays silent; nobody is told.
    try
    {
        GetLogger()->Configure(BuildLoggerConfiguration());
    }
    catch (...)
    {
    }
}

void CDTMCoreImpl::SetLanguage(const _bstr_t& languageId)
{
    if (GetLanguageSupport()->GetLanguage() == languageId)
        return;
    const _bstr_t file = CombinePath(m_settings.dtmFolder, _bstr_t(kLanguageFile));
    CBaseException failure;
    try
    {
        GetLanguageSupport()->SetLanguageFromFile(file, languageId, true);
    }
    KR70_CATCH_CAPTURE(failure, u"CDTMCoreImpl::SetLanguage")
    if (failure.IsSet())
    {
        if (failure.GetErrorCode() != ErrorLanguageNotSupported)
            failure.Rethrow(KR70_POSITION(u"CDTMCoreImpl::SetLanguage"));
        // A language the file does not hold: the default texts instead.
        GetLanguageSupport()->SetLanguageFromFile(file, _bstr_t(kDefaultLanguage), true);
        CoreParts::LogCaptured(KR70_POSITION(u"CDTMCoreImpl::SetLanguage"), failure);
    }
    m_adapter.GetUIManager()->NotifyAll(NotifyDtmInfo, _bstr_t(u"<DTMInfo languageChanged='1'/>"));
}

void CDTMCoreImpl::RegisterFunctions()
{
    CFunctionManagerImpl* functions = m_adapter.GetFunctionManager();
    functions->AddStandardFunction(kFunctionOfflineParameterize, ApplicationId_fdtOfflineParameterize,
                                   _bstr_t(kOfflineControlProgId), kAvailableAlways, true);
    functions->AddStandardFunction(kFunctionOnlineParameterize, ApplicationId_fdtOnlineParameterize,
                                   _bstr_t(kOnlineControlProgId), kAvailableWithCommunication, true);
    functions->AddFunction(kFunctionAboutDtm, _bstr_t(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL"),
                           _bstr_t(kAboutControlProgId), kAvailableAlways, false);
    // Until the frame asks for the list, it is kept as text.
    functions->Compact();
}

// Runs at the first InitNew or inside the first load. A load that fails
// after it leaves the DTM without device type, so InitNew or another load
// runs it again: the registrations are made once, the tag and the address
// are set anew each time.
void CDTMCoreImpl::InitializeDTM(CDeviceType& deviceType)
{
    const bool firstTime = !m_setUp;
    if (firstTime)
        RegisterFunctions();
    m_settings.deviceTypeName = deviceType.GetVerInfo_Name();
    SetTag(m_settings.deviceTypeName);
    m_slaveAddress.SetSlaveAddress(0);
    if (firstTime)
        InitializeDeviceModel(deviceType);
    LinkSlaveAddressWithDeviceModel();
    if (!firstTime)
        return;

    // The order of the object sections in the data-set stream.
    CPersistenceManager* persistence = m_adapter.GetPersistenceManager();
    persistence->RegisterPersistentObject(&m_tag);
    persistence->RegisterPersistentObject(&m_slaveAddress);
    if (IPersistenceService* service = Service(m_pDeviceModel.get(), &IDeviceModel::GetPersistenceService))
        if (IPersistence* object = service->GetPersistence())
            persistence->RegisterPersistentObject(object);

    CStateTracker* tracker = m_adapter.FrameStatus().StateMachine().GetStateTracker();
    tracker->RegisterTransitionObserver(DTMState_CommunicationSet, DTMState_Configured, this);
    tracker->RegisterTransitionObserver(DTMState_Configured, DTMState_CommunicationSet, this);
    tracker->RegisterStateObserver(DTMState_ExistingCreated, this);
    m_setUp = true;
}

void CDTMCoreImpl::InitializeDeviceModel(CDeviceType& deviceType)
{
    auto* hartDeviceModel = dynamic_cast<IHARTDeviceModel*>(m_pDeviceModel.get());
    if (hartDeviceModel == nullptr || !m_pHartAccess)
    {
        m_adapter.Notification().SignalError(_bstr_t(u"No Device Model available. DTM won't work."));
        return;
    }
    hartDeviceModel->Initialize(m_adapter.DeviceModelEnvironment(), *m_pHartAccess, 1, deviceType,
                                _bstr_t(kOfflineControlProgId), _bstr_t(kOnlineControlProgId));
    // Every reply of the device tells the device's values held (and, during
    // a transfer, the online values) what the device holds.
    m_writes.Bind(true);

    if (IDocumentationService* documentation = m_pDeviceModel->GetDocumentationService())
    {
        documentation->AddSection(2, 1, _bstr_t(u"Offline UI"), _bstr_t(u"offline section"));
        documentation->AddSection(3, 2, _bstr_t(u"Online UI"), _bstr_t(u"online section"));
    }
    if (IUIService* ui = m_pDeviceModel->GetUIService())
    {
        ui->SetBrandingManager(m_pBrandingManager.get());
        ui->SetCyclicInterval(10);
    }
}

void CDTMCoreImpl::LinkSlaveAddressWithDeviceModel()
{
    CBaseException failure;
    try
    {
        IParameters* parameters = Service(m_pDeviceModel.get(), &IDeviceModel::GetParameters);
        IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOffline) : nullptr;
        IParameter* parameter = memory != nullptr ? memory->GetParameter(kPollingAddressParameter) : nullptr;
        // The address alone goes into the data set: typed and waiting
        // values stay shown in the working copy.
        if (dynamic_cast<IParameterAction*>(parameter) != nullptr)
            m_editSession.CommitValue(kPollingAddressParameter, {m_slaveAddress.GetSlaveAddress()});
    }
    KR70_CATCH_CAPTURE(failure, u"CDTMCoreImpl::LinkSlaveAddressWithDeviceModel")
    if (failure.IsSet())
        CoreParts::LogCaptured(KR70_POSITION(u"CDTMCoreImpl::LinkSlaveAddressWithDeviceModel"), failure);
}

void CDTMCoreImpl::OnStateChanged(DTMState /*oldState*/, DTMState newState, const _bstr_t& /*reason*/)
{
    // After a load the data set's slave address reaches the device model.
    if (newState == DTMState_ExistingCreated)
        LinkSlaveAddressWithDeviceModel();
    m_adapter.Notification().SignalFunctionChanged();
}

bool CDTMCoreImpl::IsDeviceTypeSupported(CDeviceType& deviceType)
{
    const _bstr_t information = m_pBrandingManager ? m_pBrandingManager->GetDTMInformationXml() : _bstr_t(u"");
    if (information.length() == 0)
        _com_issue_error(E_POINTER);
    std::unique_ptr<CDTMInformationDocumentImpl> document(CreateDTMInformationDocument());
    if (!document)
        _com_issue_error(E_OUTOFMEMORY);
    // The DTM's device types are the same for every object with the same
    // languages: their names are read once per process.
    const std::shared_ptr<const std::vector<std::u16string>> names = document->GetDeviceTypeNames(information);

    const _bstr_t name = deviceType.GetVerInfo_Name();
    if (names)
    {
        const WCHAR* chars = name;
        const std::u16string_view wanted(chars != nullptr ? chars : u"", name.length());
        return std::find(names->begin(), names->end(), wanted) != names->end();
    }
    // A name that could not be read: one by one, as far as the first match.
    const int count = document->GetDeviceTypeCount();
    for (int index = 0; index < count; ++index)
    {
        CDeviceType candidate;
        if (document->GetDeviceType(index, candidate) && candidate.GetVerInfo_Name() == name)
            return true;
    }
    return false;
}

void CDTMCoreImpl::FillInformationDocument(CDTMInformationDocumentImpl& document)
{
    const _bstr_t information = m_pBrandingManager ? m_pBrandingManager->GetDTMInformationXml() : _bstr_t(u"");
    if (information.length() == 0)
        _com_issue_error(E_POINTER);
    document.LoadTemplate(information);

    CDeviceType first;
    if (!document.GetDeviceType(0, first))
        return;
    first.AddDeviceIcon(3, m_pBrandingManager->GetDeviceIconPath(first.GetVerInfo_Name()));
    if (IXMLDOMNodePtr node = first.GetNode())
        CXMLUtilities::SetAttributeValue(node, _bstr_t(u"."), _bstr_t(u"classificationId"), _variant_t(u"pressure"));
}

_bstr_t CDTMCoreImpl::GetDeviceIdentificationInformation(CDeviceType& deviceType, const _bstr_t& protocolId)
{
    IXMLDOMNodePtr identification =
        m_pBrandingManager ? m_pBrandingManager->GetDeviceIdentInformation(deviceType.GetVerInfo_Name(), protocolId)
                           : IXMLDOMNodePtr();
    if (!identification)
        _com_issue_error(E_POINTER);
    return identification->Getxml();
}

void CDTMCoreImpl::GetClassID(CLSID& classId)
{
    classId = CLSID_DTMCore;
}

_bstr_t CDTMCoreImpl::GetTag()
{
    // Until the device type gives the DTM its name, the adapter's placeholder.
    const _bstr_t tag = TagText();
    return tag.length() != 0 ? tag : _bstr_t(kTagNotAvailable);
}

_bstr_t CDTMCoreImpl::TagText()
{
    Threading::CMutexLock lock(m_tagLock);
    return CoreParts::Copy(m_tag.GetValue());
}

void CDTMCoreImpl::SetTag(const _bstr_t& tag)
{
    const _bstr_t copy = CoreParts::Copy(tag);
    Threading::CMutexLock lock(m_tagLock);
    m_tag.SetValue(copy);
}

bool CDTMCoreImpl::SetParameters(CDTMParameterDocumentImpl& document)
{
    // The bus information is first read into a copy whose address must be
    // usable (a number from 0 to 255): a refused document changes nothing.
    const std::unique_ptr<CBusInformation> received(m_slaveAddress.Clone());
    document.ReadBusInformation(received.get());
    static_cast<CSlaveAddressInfo&>(*received).GetSlaveAddress();

    const _bstr_t tag = document.GetTag();
    bool changed = tag != TagText();
    if (changed)
        SetTag(tag);
    const BYTE before = m_slaveAddress.GetSlaveAddress();
    document.ReadBusInformation(&m_slaveAddress);
    changed = m_slaveAddress.GetSlaveAddress() != before || changed;

    LinkSlaveAddressWithDeviceModel();
    if (IExportService* exports = Service(m_pDeviceModel.get(), &IDeviceModel::GetExportService))
        exports->ImportVariables(document);
    return changed;
}

void CDTMCoreImpl::FillParameterDocument(CDTMParameterDocumentImpl& document)
{
    document.SetBusInformation(&m_slaveAddress);
    if (IExportService* exports = Service(m_pDeviceModel.get(), &IDeviceModel::GetExportService))
        exports->ExportVariables(document);
}

void CDTMCoreImpl::GetItem(const _bstr_t& name, _variant_t& value)
{
    const HRESULT cleared = VariantClear(&value);
    if (FAILED(cleared))
        _com_issue_error(cleared);

    if (name == _bstr_t(u"CompanyLogoPath"))
        value = m_pBrandingManager ? m_pBrandingManager->GetCompanyLogoPath() : _bstr_t(u"");
    else if (name == _bstr_t(u"DeviceImagePath"))
        value = m_pBrandingManager ? m_pBrandingManager->GetDevicePicturePath(m_settings.deviceTypeName) : _bstr_t(u"");
    else if (name == _bstr_t(u"ABOUT_VIEW_URL"))
        value = m_pBrandingManager ? m_pBrandingManager->GetAboutFilePath() : _bstr_t(u"");
    else if (name == _bstr_t(u"DeviceCategory"))
        value = GetText(_bstr_t(u"ID_CATEGORY_OF_DEVICE"));
    else if (name == _bstr_t(u"Manufacturer"))
        value = GetText(_bstr_t(u"ID_MANUFACTURER"));
    else if (name == _bstr_t(u"DTMVersion"))
    {
        IXMLDOMNodePtr information = m_pBrandingManager ? m_pBrandingManager->GetDTMInformation() : IXMLDOMNodePtr();
        value = CXMLUtilities::GetAttributeValue(information, _bstr_t(u"./DtmInfo/fdt:VersionInformation"),
                                                 _bstr_t(u"version"), false);
    }
    else if (name == _bstr_t(u"IsIdentityCheckNeeded"))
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
        value = _variant_t(static_cast<ULONG>(m_settings.cyclicInterval.load()));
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
            m_pHartAccess->SetConnectParametersNoVersion(TagText(), m_slaveAddress.GetSlaveAddress(), _bstr_t(u""));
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
