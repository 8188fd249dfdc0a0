// The controls' edit sessions of CParameterAccess: _ManageEditSession and
// the decoding of its actions (Contracts/EditSessionActions.h) into requests.
#include "Dtm/CoreImpl/ParameterAccess.h"

#include "Common/Conversions.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/EditSessionActions.h"
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/EditSession.h"
#include "Dtm/CoreImpl/OnlineActions.h"
#include "Dtm/CoreImpl/OnlineWrites.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameterAction.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Frame/IDataSetLock.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/BaseException.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

using CoreParts::IsOnlineKind;
using CoreParts::Service;

namespace
{
constexpr LONG kLevelLibraryTrace = 5;
} // namespace

HRESULT CParameterAccess::_ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_texts);
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    const bool handled = CoreParts::Contained(m_log, u"CParameterAccess::_ManageEditSession", [&] {
        if (m_requests.IsClosing())
        {
            GetLogger()->Log(kLevelLibraryTrace, m_log.LogSource(),
                             KR70_POSITION(u"CParameterAccess::_ManageEditSession - shutting down!!!"), _bstr_t(u""),
                             _bstr_t(u""));
            return;
        }
        m_requests.Start();
        const _bstr_t text = CoreParts::Copy(argument);
        if (!IsOnlineKind(uiKind) && action == EditActionDiscard)
        {
            // Needs no worker and is never refused: the typed values go now.
            m_edits.DiscardTyped();
            *result = VARIANT_TRUE;
            return;
        }
        if (action == EditActionStop && text == _bstr_t(kCancelConsistencyUploadText))
        {
            if (IOnlineConsistencyService* consistency = Service(m_model, &IDeviceModel::GetOnlineConsistencyService))
            {
                consistency->Cancel();
                m_online.ForgetIdentity();
            }
            return;
        }
        if (m_requests.IsFull())
        {
            // A refused write gives its value back to the device's replies.
            if (action == EditActionWrite)
                m_requests.EndUnqueued(m_writes.BeginWrite(uiKind, CConversions::to_uint(text, 10)),
                                       RequestEnd::Refused);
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

std::unique_ptr<CRequest> CParameterAccess::DecodeEditAction(LONG uiKind, LONG action, const _bstr_t& text,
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
        m_requests.Remove(
            [action](const CRequest& queued) {
                return action == EditActionCancelReads ? queued.IsReadOf(nullptr) : queued.IsWrite();
            },
            RequestEnd::Cancelled);
        if (action == EditActionCancelReads)
            m_writes.ClearMarks();
        return nullptr;
    case EditActionWrite:
        return m_writes.BeginWrite(uiKind, CConversions::to_uint(text, 10));
    case EditActionRead:
        return m_writes.BeginRead(uiKind, CConversions::to_uint(text, 10), _bstr_t(u""));
    case EditActionPrint:
        return std::make_unique<CActionRequest>(CActionRequest::Kind::Print, m_contexts.action,
                                                CConversions::to_long(text, 10));
    case EditActionStart:
        m_writes.ClearMarks();
        // Only the online control shows a loading page until its check ends:
        // the offline control's start tells it nothing when it ends.
        return std::make_unique<CDeviceCheckRequest>(RequestTurn::Urgent, uiKind, false, _bstr_t(u""),
                                                     m_contexts.deviceCheck, online);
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
        return std::make_unique<CActionRequest>(CActionRequest::Kind::Nothing, m_contexts.action);
    return std::make_unique<CDeviceCheckRequest>(RequestTurn::InTurn, uiKind, action == EditActionCommunication, text,
                                                 m_contexts.deviceCheck);
}

std::unique_ptr<CRequest> CParameterAccess::DecodeOfflineAction(LONG action, const _bstr_t& text)
{
    if (action == EditActionAuditEntry)
        return std::make_unique<CActionRequest>(CActionRequest::Kind::AuditEntry, m_contexts.action, 0, text);
    std::unique_ptr<CRequest> request;
    if (action == EditActionUserDocumentation)
    {
        // A document that is no user documentation does nothing.
        CoreParts::Silently([&] {
            IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false);
            const LONG id = CConversions::to_long(CXMLUtilities::GetAttributeValue(
                document, _bstr_t(u"//UserDocumentation"), _bstr_t(u"functionId"), false), 10);
            const _bstr_t documentation =
                CXMLUtilities::GetNodeValue(document, _bstr_t(u"//UserDocumentation/DocumentationData"), false);
            request = std::make_unique<CActionRequest>(CActionRequest::Kind::UserDocumentation, m_contexts.action, id,
                                                       documentation);
        });
    }
    if (!request)
        request = std::make_unique<CActionRequest>(CActionRequest::Kind::Nothing, m_contexts.action);
    return request;
}

std::unique_ptr<CRequest> CParameterAccess::DecodeEditActionPage(LONG uiKind, LONG action, const _bstr_t& text,
                                                                 bool& accepted)
{
    const bool pre = action == EditActionPreEdit;
    const ULONG parameterId = pre ? 0 : static_cast<ULONG>(CConversions::to_long(text, 10));
    accepted = pre ? ViewAsksForPreEditActions(uiKind, text) : ParameterHasPostEditAction(uiKind, parameterId);
    if (!accepted)
        return nullptr;
    return std::make_unique<CEditActionRequest>(uiKind, pre, pre ? text : _bstr_t(u""), parameterId,
                                                m_contexts.editAction);
}

bool CParameterAccess::ViewAsksForPreEditActions(LONG uiKind, const _bstr_t& listOfControls)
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

bool CParameterAccess::ParameterHasPostEditAction(LONG uiKind, ULONG parameterId)
{
    IParameters* parameters = Service(m_model, &IDeviceModel::GetParameters);
    if (parameters == nullptr)
        throw CBaseException(KR70_POSITION(u"CParameterAccess::ParameterHasPostEditAction"), ErrorClassNotInitialized,
                             _bstr_t(u"IParameters"));
    IVirtualMemory* memory = parameters->GetMemoryById(static_cast<ULONG>(uiKind));
    auto* parameter = dynamic_cast<IParameterAction*>(memory->GetParameter(parameterId));
    return parameter != nullptr && parameter->GetPostEditAction() != 0;
}

bool CParameterAccess::QueueApply()
{
    // The Apply holds a lock of the data set from its click to its end
    // (while the control that made it holds one, only a count): its commit
    // is saved also after the control closed. Taken before the values' lock:
    // a first lock calls the frame.
    const bool locked = m_dataSet.LockDataSet();
    bool owned = false;
    const bool queued = m_edits.Take(
        [&](const CEditSession::Batches& batches) {
            std::unique_ptr<CRequest> request =
                std::make_unique<CApplyRequest>(RequestTurn::InTurn, batches, locked, m_contexts.apply);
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
        },
        false);
    // Refused: the lock was never the request's.
    if (locked && !owned)
        m_dataSet.UnlockDataSet();
    return queued;
}
