#include "Dtm/CoreImpl/MethodInteraction.h"

#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/BaseException.h"
#include "Framework/Logger.h"

using CoreParts::Copy;

HRESULT CMethodInteraction::_StartMethod(BSTR callerProgId, BSTR method, VARIANT_BOOL* accepted)
{
    const Threading::CThreadContextScope texts(m_texts);
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    CoreParts::Contained(m_log, u"CMethodInteraction::_StartMethod", [&] {
        // No worker start and no limit here; a method the worker will not run
        // is not accepted (the control would wait for its end).
        if (CoreParts::Service(m_model, &IDeviceModel::GetOperations) == nullptr)
            throw CBaseException(KR70_POSITION(u"CMethodInteraction::_StartMethod"),
                                 _bstr_t(u"The device model has no device methods"), Copy(method));
        // One that never runs ends for its caller with the method's end.
        if (m_requests.Queue(std::make_unique<CMethodRequest>(Copy(callerProgId), Copy(method), m_context)))
            *accepted = VARIANT_TRUE;
    });
    return S_OK;
}

HRESULT CMethodInteraction::Answer(const WCHAR* method, VARIANT_BOOL* done,
                                   const std::function<bool(IOperations&)>& operation)
{
    if (done == nullptr)
        return E_POINTER;
    *done = VARIANT_FALSE;
    IOperations* operations = CoreParts::Service(m_model, &IDeviceModel::GetOperations);
    bool taken = false;
    if (operations == nullptr || !CoreParts::Contained(m_log, method, [&] { taken = operation(*operations); }))
        return E_FAIL;
    *done = taken ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CMethodInteraction::_CancelMethod(BSTR method, VARIANT_BOOL* done)
{
    const Threading::CThreadContextScope texts(m_texts);
    // A method of that name that still waits ends for its caller, unrun;
    // only when none waits is the running one cancelled.
    const _bstr_t name = Copy(method);
    std::size_t removed = 0;
    if (name.length() > 0 && done != nullptr)
        CoreParts::Contained(m_log, u"CMethodInteraction::_CancelMethod", [&] {
            removed = m_requests.Remove([&](const CRequest& queued) { return queued.IsMethod(name); },
                                        RequestEnd::Cancelled);
        });
    if (removed > 0)
    {
        *done = VARIANT_TRUE;
        return S_OK;
    }
    return Answer(u"CMethodInteraction::_CancelMethod", done, [](IOperations& operations) {
        if (operations.IsMethodRunning())
            operations.CancelMethod();
        return true;
    });
}

HRESULT CMethodInteraction::_SetMethodResponse(BSTR response, VARIANT_BOOL* done)
{
    const Threading::CThreadContextScope texts(m_texts);
    // A page answer that no running method waits for is taken by nobody: the
    // control is told so (done FALSE) and the log says what came.
    const _bstr_t answer = Copy(response);
    return Answer(u"CMethodInteraction::_SetMethodResponse", done, [&](IOperations& operations) {
        if (operations.MethodResponse(answer))
            return true;
        GetLogger()->Log(1, m_log.LogSource(), KR70_POSITION(u"CMethodInteraction::_SetMethodResponse"),
                         _bstr_t(u"No device method runs: the method page's answer is not taken."), answer);
        return false;
    });
}
