// CMethodInteraction: the device methods a control starts, cancels and
// answers (IMethodInteraction), run by the device model's method runner on
// the DTM worker (the method request, Request.h).
//
// Rules:
// - A method is accepted only when the device model has a method runner;
//   it waits in turn behind the queued requests, and one that never runs
//   ends for its caller with the method's end all the same.
// - A cancel ends a method of that name that still waits, unrun; only when
//   none waits is the running one cancelled.
// - A page answer that no running method waits for is taken by nobody: the
//   control is told so (FALSE) and the log says what came.
//
// The part implements its COM interface itself (Platform/ComPartImpl.h):
// the DTM object hands it out, and each of its operations makes the
// object's language table the calling thread's.
//
// Lock: none of its own; the method runner guards its own state.
// Lives on: the frame's thread.
#pragma once

#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/WinTypes.h"

#include <functional>

class CRequestQueue;
class IDeviceModel;
class ILogSource;
class IOperations;
struct MethodContext;

class CMethodInteraction : public CComPartImpl<IMethodInteraction>
{
public:
    // `log`: the failures' source; `texts`: the DTM object's language
    // table; `context`: the method requests'.
    CMethodInteraction(IDeviceModel* model, ILogSource& log, const Threading::ThreadContextPtr& texts,
                       CRequestQueue& requests, const MethodContext& context)
        : m_model(model), m_log(log), m_texts(texts), m_requests(requests), m_context(context)
    {
    }
    CMethodInteraction(const CMethodInteraction&) = delete;
    CMethodInteraction& operator=(const CMethodInteraction&) = delete;

    // ---- IMethodInteraction (frame's thread) ----
    // TRUE when the method request was queued behind the queued requests.
    HRESULT _StartMethod(BSTR callerProgId, BSTR method, VARIANT_BOOL* accepted) override;
    HRESULT _CancelMethod(BSTR method, VARIANT_BOOL* done) override;
    // TRUE when a running method took the page's answer; FALSE (logged) when none runs.
    HRESULT _SetMethodResponse(BSTR response, VARIANT_BOOL* done) override;

private:
    // The running method's `operation`: E_FAIL without a method runner or after a logged failure;
    // otherwise S_OK, and `done` is what the operation answered (whether it took the call).
    HRESULT Answer(const WCHAR* method, VARIANT_BOOL* done, const std::function<bool(IOperations&)>& operation);

    IDeviceModel* const m_model;
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    CRequestQueue& m_requests;
    const MethodContext& m_context;
};
