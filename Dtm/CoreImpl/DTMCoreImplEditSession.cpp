// The controls' edit sessions of CDTMCoreImpl: the IParameterAccess
// operations that queue, drop and manage edit-session requests (frame's
// thread) and the worker's handling of those requests. The actions are those
// of Platform/EditSessionActions.h.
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
#include "Dtm/DeviceModel/IVirtualMemory.h"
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
#include "Platform/EditSessionActions.h"

#include <exception>

namespace
{
constexpr LONG kLevelLibraryTrace = 5;

// The text from which the device methods' pages start (tabs between the elements).
constexpr WCHAR kMethodPageTemplate[] = u"<MethodPage>\t<UILayoutDescription>\t</UILayoutDescription>\t<ControlData>\t"
                                        u"</ControlData>\t<Response>\t</Response></MethodPage>";

_bstr_t Argument(BSTR text)
{
    return text == nullptr ? _bstr_t(u"") : _bstr_t(static_cast<const WCHAR*>(text));
}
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
    HRESULT answer = E_FAIL;
    *result = VARIANT_FALSE;
    try
    {
        if (m_shuttingDown.load())
        {
            GetLogger()->Log(kLevelLibraryTrace, LogSource(),
                             KR70_POSITION(u"CDTMCoreImpl::_ManageEditSession - shutting down!!!"), _bstr_t(u""),
                             _bstr_t(u""));
            return S_OK;
        }
        StartWorker();

        const _bstr_t text = Argument(argument);
        if (action == EditActionStop && text == _bstr_t(u"CancelConsistencyUpload"))
        {
            if (m_pDeviceModel)
            {
                if (IOnlineConsistencyService* consistency = m_pDeviceModel->GetOnlineConsistencyService())
                {
                    consistency->Cancel();
                    m_deviceIdentityState = IdentityNotTested;
                }
            }
            return S_OK;
        }

        if (static_cast<ULONG>(m_workerQueue.GetCount()) >= m_maxNumberOfWorkerQueueItems.load())
        {
            // A refused write leaves the value it would have written to the device's replies.
            if (action == EditActionWrite)
                ReleaseHeldValue(Argument(argument));
            return S_OK;
        }

        // Answered by whether the request is carried out (queued, or done at once).
        bool accepted = true;
        std::unique_ptr<CommandRequest> request(
            new CommandRequest(CommandRequest::EditSessionAction, uiKind, action, text, _bstr_t(u""), _bstr_t(u"")));
        const bool online = IsOnlineKind(uiKind);

        if (online && action == EditActionCancelReads)
        {
            RemoveQueuedEditSessionRequests(EditActionRead, _bstr_t(u""), true);
            ClearCommunicationOptimizer();
        }
        else if (online && action == EditActionCancelWrites)
        {
            RemoveQueuedEditSessionRequests(EditActionWrite, _bstr_t(u""), true);
        }
        else if (action == EditActionWrite)
        {
            const ULONG parameterId = CConversions::to_uint(text, 10);
            if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer())
                optimizer->RemoveReplyParametersOf(parameterId);
            accepted = QueueWrite(request);
        }
        else if (action == EditActionRead)
        {
            QueueRead(request, CConversions::to_uint(text, 10));
        }
        else if (action == EditActionPrint)
        {
            accepted = Queue(request, true);
        }
        else if (action == EditActionStart)
        {
            ClearCommunicationOptimizer();
            accepted = Queue(request, true);
        }
        else if (!online && action == EditActionApply)
        {
            // The Apply takes the values typed until now; what the user types
            // while it waits stays in the working copy, to apply or discard.
            accepted = QueueApply(request);
        }
        else if (!online && action == EditActionDiscard)
        {
            // Needs no worker: the values typed since the last Apply go now.
            m_editSession.DiscardTyped(nullptr);
        }
        else if (action == EditActionPreEdit)
        {
            _bstr_t flag(u"0");
            const _bstr_t viewData = RequireUIService()->GetViewData(uiKind, text);
            if (GetXMLLoader()->IsValid(_bstr_t(u""), viewData, false))
            {
                IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(viewData, false);
                flag = CXMLUtilities::GetAttributeValue(document, _bstr_t(u"//ViewData"),
                                                        _bstr_t(u"preEditActionFlag"), false);
            }
            if (flag == _bstr_t(u"1"))
            {
                GetUIManager()->NotifyAll(NotifyEditActionPage, BuildEditActionPage());
                Queue(request, false);
            }
            else
            {
                accepted = false;
            }
        }
        else if (action == EditActionPostEdit)
        {
            const LONG parameterId = CConversions::to_long(text, 10);
            IParameters* parameters = m_pDeviceModel ? m_pDeviceModel->GetParameters() : nullptr;
            if (parameters == nullptr)
                throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::_ManageEditSession"), ErrorClassNotInitialized, _bstr_t(u"IParameters"));
            IVirtualMemory* memory = parameters->GetMemoryById(static_cast<ULONG>(uiKind));
            auto* parameter = dynamic_cast<IParameterAction*>(memory->GetParameter(static_cast<ULONG>(parameterId)));
            if (parameter != nullptr && parameter->GetPostEditAction() != 0)
            {
                GetUIManager()->NotifyAll(NotifyEditActionPage, BuildEditActionPage());
                Queue(request, false);
            }
            else
            {
                accepted = false;
            }
        }
        else
        {
            accepted = Queue(request, false);
        }
        *result = accepted ? VARIANT_TRUE : VARIANT_FALSE;
        answer = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return answer;
}

HRESULT CDTMCoreImpl::_QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG /*priority*/,
                                          VARIANT_BOOL* /*queued*/)
{
    try
    {
        std::unique_ptr<CommandRequest> request(new CommandRequest(CommandRequest::EditSessionAction, uiKind,
                                                                   EditActionRead, CConversions::to_string(parameterId),
                                                                   Argument(owner), _bstr_t(u"")));
        QueueRead(request, parameterId);
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

void CDTMCoreImpl::QueueRead(std::unique_ptr<CommandRequest>& request, ULONG parameterId)
{
    ICommunicationOptimizer* optimizer = GetCommunicationOptimizer();
    if (optimizer == nullptr)
    {
        Queue(request, false);
        return;
    }
    if (!optimizer->ReadCommandBringsNew(parameterId))
        return;
    // Marked before the worker can take the read: a read that ran before
    // its mark would leave the mark behind, and every later read of the
    // parameter would be dropped as already on its way.
    optimizer->Insert(parameterId);
    if (!Queue(request, false))
        ReleaseReadMarks(parameterId);
}

void CDTMCoreImpl::ReleaseReadMarks(ULONG parameterId)
{
    if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer())
    {
        optimizer->RemoveReplyParametersOf(parameterId);
        optimizer->Remove(parameterId);
    }
}

HRESULT CDTMCoreImpl::_CancelQueuedReads(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
{
    return CancelQueued(EditActionRead, owner, anyOwner, result);
}

HRESULT CDTMCoreImpl::_CancelQueuedWrites(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
{
    return CancelQueued(EditActionWrite, owner, anyOwner, result);
}

HRESULT CDTMCoreImpl::CancelQueued(LONG action, BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    try
    {
        if (m_workerQueue.IsRunning())
        {
            RemoveQueuedEditSessionRequests(action, Argument(owner), anyOwner == VARIANT_TRUE);
            ClearCommunicationOptimizer();
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")
    *result = VARIANT_TRUE;
    return S_OK;
}

// ---- Worker ----

void CDTMCoreImpl::HandleEditSessionAction(const CommandRequest& request)
{
    LONG uiKind = request.UiKind;
    const LONG action = request.Action;
    _bstr_t argument = request.Argument;
    if (action == EditActionWrite)
    {
        // Writes run in the order they were requested, whichever write
        // request the worker took.
        PendingWrite write{};
        if (TakePendingWrite(write))
        {
            uiKind = write.uiKind;
            argument = write.argument;
        }
        // The write sends the value held so far; its reply and the reads
        // after it show the device's value again.
        ReleaseHeldValue(argument);
    }
    if (!m_pDeviceModel)
        return;

    // Failures are dropped: the identity check reports its own, and a failed
    // read or write shows in the control's values.
    try
    {
        const bool communicationSet = GetStateMachine()->IsCommunicationSet();
        IDocumentationService* documentation = m_pDeviceModel->GetDocumentationService();
        if (IsOnlineKind(uiKind) && communicationSet)
        {
            if (action == EditActionPreEdit)
            {
                PreEditAction(uiKind, argument);
                ExecuteManageEditSessionFromOnlineView(action, argument);
            }
            else if (action == EditActionPostEdit)
            {
                PostEditAction(uiKind, CConversions::to_uint(argument, 10));
                ExecuteManageEditSessionFromOnlineView(action, argument);
            }
            else if (!ExecuteManageEditSessionFromOnlineView(action, argument) && action == EditActionRead)
            {
                // Not run: the device is not the expected one (yet).
                ReleaseReadMarks(CConversions::to_uint(argument, 10));
            }
        }
        else if (IsOnlineKind(uiKind))
        {
            if (action == EditActionPrint && documentation != nullptr)
                documentation->RequestPrinting(CConversions::to_long(argument, 10));
            else if (action == EditActionRead)
                ReleaseReadMarks(CConversions::to_uint(argument, 10)); // no communication: not run
        }
        else
        {
            switch (action)
            {
            case EditActionPrint:
                if (documentation != nullptr)
                    documentation->RequestPrinting(CConversions::to_long(argument, 10));
                break;
            case EditActionApply:
                if (request.Edits != nullptr)
                    m_editSession.Commit({request.Edits});
                break;
            case EditActionUserDocumentation:
            {
                IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(argument, false);
                const _bstr_t functionId = CXMLUtilities::GetAttributeValue(document, _bstr_t(u"//UserDocumentation"),
                                                                            _bstr_t(u"functionId"), false);
                const _bstr_t text =
                    CXMLUtilities::GetNodeValue(document, _bstr_t(u"//UserDocumentation/DocumentationData"), false);
                const LONG id = CConversions::to_long(functionId, 10);
                if (documentation != nullptr)
                    documentation->RegisterFunctionDocumentation(id, text);
                break;
            }
            case EditActionAuditEntry:
                if (IAuditService* audit = m_pDeviceModel->GetAuditService())
                {
                    if (audit->StartTransaction())
                    {
                        audit->LogStandardEvent(argument);
                        audit->StopTransaction();
                    }
                }
                break;
            default:
                break;
            }
        }
    }
    catch (const std::exception&)
    {
    }
    catch (...)
    {
    }
}

bool CDTMCoreImpl::ExecuteManageEditSessionFromOnlineView(LONG action, const _bstr_t& argument)
{
    if (action == EditActionStop)
        return true;
    if (action == EditActionPrint)
    {
        if (IDocumentationService* documentation = m_pDeviceModel ? m_pDeviceModel->GetDocumentationService() : nullptr)
            documentation->RequestPrinting(CConversions::to_long(argument, 10));
        return true;
    }

    EnsureDeviceIdentity();
    if (m_deviceIdentityState.load() != IdentityConfirmed)
        return false;

    if (action == EditActionRead || action == EditActionWrite)
    {
        CBaseException failure;
        _bstr_t change(u"");
        try
        {
            CommunicationRequest request;
            request.kind = action == EditActionRead ? CommunicationRequest::ReadParameter
                                                    : CommunicationRequest::WriteParameter;
            request.parameterId = CConversions::to_uint(argument, 10);
            // The change the write makes, from the value the user replaced to
            // the value sent.
            IUIService* ui = m_pDeviceModel->GetUIService();
            if (action == EditActionWrite && ui != nullptr)
                change = ui->TakeOnlineChange(static_cast<LONG>(request.parameterId));
            if (ICommunication* communication = m_pDeviceModel->GetCommunication())
                communication->HandleCommunicationRequest(request);
        }
        KR70_CATCH_CAPTURE(failure, u"CDTMCoreImpl::ExecuteManageEditSessionFromOnlineView")
        // Audited once the device has accepted the value, in a transaction of its own.
        IAuditService* audit = m_pDeviceModel->GetAuditService();
        if (!failure.IsSet() && change.length() != 0 && audit != nullptr && audit->StartTransaction())
        {
            audit->LogEvent(change);
            audit->StopTransaction();
        }
    }
    else
    {
        ExecuteCommunicationAction(action, argument);
    }
    return true;
}

bool CDTMCoreImpl::QueueApply(std::unique_ptr<CommandRequest>& request)
{
    return m_editSession.TakeApply([&](const CEditSession::Batches& batches) {
        request->Edits = batches.empty() ? nullptr : batches.front();
        // A worker that ended a drain in between is started anew once.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            StartWorker();
            if (m_workerQueue.EnqueueBack(request.get()))
            {
                request.release();
                return true;
            }
            if (m_editSession.KeepDuringDrain(request, m_appliesAfterTheDrain))
                return true;
        }
        request.reset();
        return false;
    });
}

void CDTMCoreImpl::QueueAppliesAskedDuringTheDrain()
{
    std::vector<std::unique_ptr<CommandRequest>> applies;
    while (!m_editSession.EndDrain(m_appliesAfterTheDrain, applies))
    {
        StartWorker();
        for (std::unique_ptr<CommandRequest>& apply : applies)
            if (!Queue(apply, false))
                GetLogger()->Log(kLevelLibraryTrace, LogSource(),
                                 KR70_POSITION(u"CDTMCoreImpl::QueueAppliesAskedDuringTheDrain - apply dropped"),
                                 _bstr_t(u""), _bstr_t(u""));
        applies.clear();
    }
}
