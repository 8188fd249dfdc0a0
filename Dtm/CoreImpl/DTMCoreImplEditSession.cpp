// The controls' edit sessions of CDTMCoreImpl: the IParameterAccess operations
// that decode, queue and drop their requests (frame's thread, the actions of
// Contracts/EditSessionActions.h) and the worker's handlers.
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Common/Conversions.h"
#include "Common/StringUtilities.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/IAuditService.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/ILayoutDescriptionWriter.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameterAction.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/CoreImpl/DeviceModelFactory.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLUtilities.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/EditSessionActions.h"

namespace
{
constexpr LONG kLevelLibraryTrace = 5;

// The text from which the device methods' pages start (tabs between the elements).
constexpr WCHAR kMethodPageTemplate[] = u"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t<ControlData>\t"
                                        u"</ControlData>\t<Response>\t</Response></MethodPage>";
} // namespace

_bstr_t CDTMCoreImpl::BuildEditActionPage()
{
    IXMLDOMDocument2Ptr page = GetXMLLoader()->LoadFromString(_bstr_t(kMethodPageTemplate), false);
    IDeviceModelFactory* factory = GetDeviceModelFactory();
    std::unique_ptr<ILayoutDescriptionWriter> writer =
        factory != nullptr ? factory->CreateLayoutDescriptionWriter(page) : nullptr;
    if (!writer)
        return page->Getxml();
    writer->AddGenericView(1, 0, false, 0);
    writer->AddCaptionControl(1, CStringUtilities::Trim(GetText(_bstr_t(u"DTMCOREIMPL_EDITACTION_RUN"))));
    return writer->GetXML();
}

HRESULT CDTMCoreImpl::_ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    const bool handled = Contained(u"CDTMCoreImpl::_ManageEditSession", [&] {
        if (m_requests.IsClosing())
        {
            GetLogger()->Log(kLevelLibraryTrace, LogSource(),
                             KR70_POSITION(u"CDTMCoreImpl::_ManageEditSession - shutting down!!!"), _bstr_t(u""),
                             _bstr_t(u""));
            return;
        }
        m_requests.Start();
        const _bstr_t text = Copy(argument);
        if (!IsOnlineKind(uiKind) && action == EditActionDiscard)
        {
            // Needs no worker and is never refused: the typed values go now.
            m_editSession.DiscardTyped();
            *result = VARIANT_TRUE;
            return;
        }
        if (action == EditActionStop && text == _bstr_t(kCancelConsistencyUploadText))
        {
            if (IOnlineConsistencyService* consistency = Service(&IDeviceModel::GetOnlineConsistencyService))
            {
                consistency->Cancel();
                m_deviceIdentityState = IdentityNotTested;
            }
            return;
        }
        if (m_requests.IsFull())
        {
            // A refused write gives its value back to the device's replies.
            if (action == EditActionWrite)
                End(*DecodeWrite(uiKind, text), RequestEnd::Refused);
            return;
        }
        bool accepted = true;
        std::unique_ptr<CRequest> request = DecodeEditAction(uiKind, action, text, accepted);
        if (request)
            accepted = m_requests.Queue(std::move(request));
        *result = accepted ? VARIANT_TRUE : VARIANT_FALSE;
    });
    return handled ? S_OK : E_FAIL;
}

std::unique_ptr<CRequest> CDTMCoreImpl::DecodeEditAction(LONG uiKind, LONG action, const _bstr_t& text,
                                                         bool& accepted)
{
    const bool online = IsOnlineKind(uiKind);
    switch (action)
    {
    case EditActionCancelReads:
    case EditActionCancelWrites:
        if (!online)
            break;
        // The control's own cancel: its requests end as cancelled.
        m_requests.Remove([action](const CRequest& queued) {
            return action == EditActionCancelReads ? queued.IsReadOf(nullptr) : queued.IsWrite();
        }, RequestEnd::Cancelled);
        if (action == EditActionCancelReads)
            ClearCommunicationOptimizer();
        return nullptr;
    case EditActionWrite:
        return DecodeWrite(uiKind, text);
    case EditActionRead:
        return DecodeRead(uiKind, CConversions::to_uint(text, 10), _bstr_t(u""));
    case EditActionPrint:
    {
        const LONG functionId = CConversions::to_long(text, 10);
        return std::make_unique<CActionRequest>(RequestTurn::Urgent, [this, functionId] {
            Silently([&] {
                if (IDocumentationService* documentation = Service(&IDeviceModel::GetDocumentationService))
                    documentation->RequestPrinting(functionId);
            });
        });
    }
    case EditActionStart:
        ClearCommunicationOptimizer();
        return std::make_unique<CDeviceCheckRequest>(RequestTurn::Urgent, uiKind, false, _bstr_t(u""), true);
    case EditActionPreEdit:
    case EditActionPostEdit:
        return DecodeEditActionPage(uiKind, action, text, accepted);
    case EditActionApply:
        if (online)
            break;
        accepted = QueueApply();
        return nullptr;
    default:
        break;
    }
    if (!online)
        return DecodeOfflineAction(action, text);
    // A stop asks for nothing; every other action for the identity check,
    // a command also for the command's sending.
    if (action == EditActionStop)
        return std::make_unique<CActionRequest>(RequestTurn::InTurn, [] {});
    return std::make_unique<CDeviceCheckRequest>(RequestTurn::InTurn, uiKind, action == EditActionCommunication, text);
}

std::unique_ptr<CRequest> CDTMCoreImpl::DecodeOfflineAction(LONG action, const _bstr_t& text)
{
    CActionRequest::Work work = [] {};
    if (action == EditActionAuditEntry)
        work = [this, text] {
            IAuditService* audit = Service(&IDeviceModel::GetAuditService);
            if (audit != nullptr && audit->StartTransaction())
            {
                audit->LogStandardEvent(text);
                audit->StopTransaction();
            }
        };
    else if (action == EditActionUserDocumentation)
    {
        // A document that is no user documentation does nothing.
        Silently([&] {
            IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false);
            const LONG id = CConversions::to_long(CXMLUtilities::GetAttributeValue(
                document, _bstr_t(u"//UserDocumentation"), _bstr_t(u"functionId"), false), 10);
            const _bstr_t documentation =
                CXMLUtilities::GetNodeValue(document, _bstr_t(u"//UserDocumentation/DocumentationData"), false);
            work = [this, id, documentation] {
                if (IDocumentationService* service = Service(&IDeviceModel::GetDocumentationService))
                    service->RegisterFunctionDocumentation(id, documentation);
            };
        });
    }
    return std::make_unique<CActionRequest>(RequestTurn::InTurn, std::move(work));
}

std::unique_ptr<CRequest> CDTMCoreImpl::DecodeEditActionPage(LONG uiKind, LONG action, const _bstr_t& text,
                                                             bool& accepted)
{
    const bool pre = action == EditActionPreEdit;
    const ULONG parameterId = pre ? 0 : static_cast<ULONG>(CConversions::to_long(text, 10));
    accepted = pre ? ViewAsksForPreEditActions(uiKind, text) : ParameterHasPostEditAction(uiKind, parameterId);
    if (!accepted)
        return nullptr;
    return std::make_unique<CEditActionRequest>(uiKind, pre, pre ? text : _bstr_t(u""), parameterId);
}

bool CDTMCoreImpl::ViewAsksForPreEditActions(LONG uiKind, const _bstr_t& listOfControls)
{
    IUIService* ui = RequireUIService();
    // The flag alone, where the service can tell it without the view data.
    if (const int flag = ui->PreEditActionFlag(uiKind, listOfControls); flag >= 0)
        return flag == 1;
    const _bstr_t viewData = ui->GetViewData(uiKind, listOfControls);
    if (!GetXMLLoader()->IsValid(_bstr_t(u""), viewData, false))
        return false;
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(viewData, false);
    return CXMLUtilities::GetAttributeValue(document, _bstr_t(u"//ViewData"), _bstr_t(u"preEditActionFlag"), false) ==
           _bstr_t(u"1");
}

bool CDTMCoreImpl::ParameterHasPostEditAction(LONG uiKind, ULONG parameterId)
{
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    if (parameters == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::_ManageEditSession"), ErrorClassNotInitialized,
                             _bstr_t(u"IParameters"));
    IVirtualMemory* memory = parameters->GetMemoryById(static_cast<ULONG>(uiKind));
    auto* parameter = dynamic_cast<IParameterAction*>(memory->GetParameter(parameterId));
    return parameter != nullptr && parameter->GetPostEditAction() != 0;
}

std::unique_ptr<CRequest> CDTMCoreImpl::DecodeWrite(LONG uiKind, const _bstr_t& text)
{
    const ULONG parameterId = CConversions::to_uint(text, 10);
    if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer())
        optimizer->RemoveReplyParametersOf(parameterId);
    // The write owns the value the user set; the device's value noted waits for it.
    Threading::CAutoLock lock(ValuesLock());
    std::vector<BYTE> value = m_heldValues.BeginWrite(parameterId, OnlineBytes(parameterId));
    return std::make_unique<CWriteRequest>(uiKind, parameterId, std::move(value));
}

IParameter* CDTMCoreImpl::OnlineParameter(ULONG parameterId)
{
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
    return memory != nullptr && memory->HasParameter(parameterId) ? memory->GetParameter(parameterId) : nullptr;
}

std::vector<BYTE> CDTMCoreImpl::OnlineBytes(ULONG parameterId)
{
    IParameter* parameter = OnlineParameter(parameterId);
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    const BYTE* data = wrapper != nullptr ? wrapper->GetData(kWholeValue) : nullptr;
    return data != nullptr ? std::vector<BYTE>(data, data + wrapper->GetSize(kWholeValue)) : std::vector<BYTE>();
}

std::unique_ptr<CRequest> CDTMCoreImpl::DecodeRead(LONG uiKind, ULONG parameterId, const _bstr_t& owner)
{
    // Not queued when its values are on their way already (answered as done).
    ICommunicationOptimizer* optimizer = GetCommunicationOptimizer();
    if (optimizer != nullptr && !optimizer->ReadCommandBringsNew(parameterId))
        return nullptr;
    // Marked before the worker can take it (a mark set after the read would
    // stay); a read that does not run gives it up.
    if (optimizer != nullptr)
        optimizer->Insert(parameterId);
    return std::make_unique<CReadRequest>(uiKind, parameterId, owner);
}

HRESULT CDTMCoreImpl::_QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG /*priority*/,
                                          VARIANT_BOOL* /*queued*/)
{
    Contained(u"CDTMCoreImpl::_QueueParameterRead", [&] {
        if (std::unique_ptr<CRequest> request = DecodeRead(uiKind, parameterId, Copy(owner)))
            m_requests.Queue(std::move(request));
    });
    return S_OK;
}

HRESULT CDTMCoreImpl::CancelQueued(bool reads, BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    Contained(u"CDTMCoreImpl::CancelQueued", [&] {
        if (!m_requests.IsRunning())
            return;
        const _bstr_t name = Copy(owner);
        const _bstr_t* of = anyOwner == VARIANT_TRUE ? nullptr : &name;
        // Writes have no owner: only "any owner" or the empty owner picks them.
        const bool writes = of == nullptr || name.length() == 0;
        m_requests.Remove([&](const CRequest& queued) { return reads ? queued.IsReadOf(of) : writes && queued.IsWrite(); },
               RequestEnd::Cancelled);
        ClearCommunicationOptimizer();
    });
    *result = VARIANT_TRUE;
    return S_OK;
}

bool CDTMCoreImpl::QueueApply()
{
    // The Apply holds a lock of the data set from its click to its end
    // (while the control that made it holds one, only a count): its commit
    // is saved also after the control closed. Taken before the values' lock:
    // a first lock calls the frame.
    CPersistenceManager* persistence = GetPersistenceManager();
    const bool locked = persistence->LockDataSet();
    bool owned = false;
    const bool queued = m_editSession.Take([&](const CEditSession::Batches& batches) {
        std::unique_ptr<CRequest> request = std::make_unique<CApplyRequest>(RequestTurn::InTurn, batches, locked);
        // A worker that ended a drain in between is started anew once.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            m_requests.Start();
            if (m_requests.TryQueue(request) || m_requests.KeepDuringDrain(request))
            {
                owned = true;
                return true;
            }
        }
        return false;
    }, false);
    // Refused: the lock was never the request's.
    if (locked && !owned)
        persistence->UnlockDataSet();
    return queued;
}

void CDTMCoreImpl::LogApplyNotCommitted()
{
    GetLogger()->Log(1, LogSource(),
                     KR70_POSITION(u"CDTMCoreImpl::QueueApply - the data set's lock was refused, nothing committed"),
                     _bstr_t(u""), _bstr_t(u""));
    GetUIManager()->Notify(_bstr_t(kOfflineControlProgId), NotifyOfflineEditStateChanged, _bstr_t(u""));
}

void CDTMCoreImpl::QueueAppliesAskedDuringTheDrain()
{
    std::vector<std::unique_ptr<CRequest>> applies;
    while (!m_requests.EndDrain(applies))
    {
        m_requests.Start();
        for (std::unique_ptr<CRequest>& apply : applies)
            if (!m_requests.TryQueue(apply))
                End(*apply, RequestEnd::Dropped);
        applies.clear();
    }
}

// ---- Worker ----

bool CDTMCoreImpl::OnlineActionMayRun(LONG uiKind)
{
    return m_pDeviceModel && IsOnlineKind(uiKind) && GetStateMachine()->IsCommunicationSet();
}

void CDTMCoreImpl::DoEditAction(LONG uiKind, bool preEdit, const _bstr_t& listOfControls, ULONG parameterId)
{
    // Failures are dropped: the identity check reports its own.
    Silently([&] {
        if (!OnlineActionMayRun(uiKind))
            return;
        if (preEdit)
            PreEditAction(uiKind, listOfControls);
        else
            PostEditAction(uiKind, parameterId);
        EnsureDeviceIdentity();
    });
}

bool CDTMCoreImpl::CheckDevice(LONG uiKind, bool send, const _bstr_t& command)
{
    bool told = false;
    Silently([&] {
        if (!OnlineActionMayRun(uiKind))
            return;
        // The identity check, or the consistent data set built after it,
        // tells the online control the check's end.
        const LONG before = m_deviceIdentityState.load();
        IOnlineConsistencyService* consistency = Service(&IDeviceModel::GetOnlineConsistencyService);
        const bool builds = consistency != nullptr && !consistency->IsActive();
        told = before == IdentityNotTested || (builds && m_deviceIdentityState.load() == IdentityConfirmed);
        EnsureDeviceIdentity();
        if (!send || m_deviceIdentityState.load() != IdentityConfirmed)
            return;
        if (ICommunication* communication = Service(&IDeviceModel::GetCommunication))
            communication->HandleCommunicationRequest(
                {.kind = CommunicationRequest::ExecuteCommand, .text = command, .data = command});
    });
    return told;
}

void CDTMCoreImpl::ShowEditActionPage(bool shown)
{
    if (shown)
        GetUIManager()->NotifyAll(NotifyEditActionPage, BuildEditActionPage());
    else
        GetUIManager()->NotifyAll(NotifyEditActionEnd, _bstr_t(u""));
}

bool CDTMCoreImpl::DeviceReady(LONG uiKind)
{
    if (!OnlineActionMayRun(uiKind))
        return false;
    EnsureDeviceIdentity();
    return m_deviceIdentityState.load() == IdentityConfirmed;
}

RequestEnd CDTMCoreImpl::HandleWrite(const CWriteRequest& request)
{
    // Not sent (no communication, not the expected device): it ends as
    // refused, in words, and the value shown is the device's again.
    if (!DeviceReady(request.uiKind))
        return RequestEnd::Refused;
    std::vector<CommittedChange> change;
    // A value the user set after this write was asked for (it overtook a
    // transfer, say) waits for a write of its own: it stays held, and is
    // shown again once this write is sent.
    unsigned typedCount = 0;
    // The other values the command carries go as the device holds them.
    std::map<ULONG, std::vector<BYTE>> others;
    {
        // The write sends the value the user set, whatever replies or a
        // transfer put there meanwhile; its reply and later reads show the
        // device's value again. Its change is from the device's value now,
        // as the last reply told it.
        Threading::CAutoLock lock(ValuesLock());
        const CHeldDeviceValues::Held held = m_heldValues.Get(request.parameterId);
        typedCount = held.typed;
        others = m_heldValues.Others(request.parameterId);
        change = WriteChange(request.parameterId, held.device, request.value);
        if (typedCount == 0)
            ReleaseHeldValue(request.parameterId);
    }
    CBaseException failure;
    try
    {
        // The command carries the write's own bytes: a value the user sets
        // while it is on its way changes the memory, never what it sends.
        if (ICommunication* communication = m_pDeviceModel->GetCommunication())
            communication->HandleCommunicationRequest({.kind = CommunicationRequest::WriteParameter,
                                                       .parameterId = request.parameterId,
                                                       .value = request.value,
                                                       .others = std::move(others)});
    }
    KR70_CATCH_CAPTURE(failure, u"CDTMCoreImpl::HandleWrite")
    // A value the device refused: the value shown becomes the device's again.
    if (failure.IsSet())
        HandleRead(CReadRequest(request.uiKind, request.parameterId, _bstr_t(u"")));
    {
        // What the device holds now, for the writes that wait.
        Threading::CAutoLock lock(ValuesLock());
        const std::vector<BYTE> now = failure.IsSet() ? OnlineBytes(request.parameterId) : request.value;
        if (!failure.IsSet() || !now.empty())
            m_heldValues.SetDevice(request.parameterId, now);
    }
    if (typedCount != 0)
        ShowTypedValue(request.parameterId);
    // Audited once the device has accepted a value that changes its own;
    // one it refused is told to the frame with its value.
    if (!failure.IsSet() && !change.empty())
        m_editSession.Audit(change);
    else if (failure.IsSet())
    {
        _bstr_t words;
        {
            Threading::CAutoLock lock(ValuesLock());
            words = request.NotWrittenText(OnlineParameter(request.parameterId), RequestEnd::Done);
        }
        SignalError(words);
    }
    return RequestEnd::Done;
}

std::vector<CommittedChange> CDTMCoreImpl::WriteChange(ULONG parameterId, const std::vector<BYTE>& before,
                                                      const std::vector<BYTE>& written)
{
    IParameter* parameter = OnlineParameter(parameterId);
    IValueWrapper* wrapper = parameter != nullptr ? parameter->GetValueWrapper() : nullptr;
    if (wrapper == nullptr || written.empty() || wrapper->GetSize(kWholeValue) != written.size())
        return {};
    // The value's texts, as the user reads them, through the value itself.
    _bstr_t from(u"");
    if (before.size() == written.size())
    {
        wrapper->SetData(before.data(), kWholeValue);
        from = parameter->GetEngineeringValue();
    }
    wrapper->SetData(written.data(), kWholeValue);
    const _bstr_t to = parameter->GetEngineeringValue();
    if (before.size() != written.size() || from == to)
        return {};
    return {{parameter->GetName(), from, to}};
}

void CDTMCoreImpl::HandleRead(const CReadRequest& request)
{
    bool read = false;
    // A failed read shows in the control's values.
    Silently([&] {
        read = DeviceReady(request.uiKind);
        if (ICommunication* communication = read ? m_pDeviceModel->GetCommunication() : nullptr)
            communication->HandleCommunicationRequest(
                {.kind = CommunicationRequest::ReadParameter, .parameterId = request.parameterId});
    });
    // Not run (no communication, or not the expected device): its marks go.
    if (!read && IsOnlineKind(request.uiKind))
        ReleaseReadMarks(request.parameterId);
}
