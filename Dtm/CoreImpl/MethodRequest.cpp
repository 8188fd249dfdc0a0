#include "Dtm/CoreImpl/Request.h"

#include "Contracts/ControlNotifications.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/BaseException.h"
#include "Framework/Logger.h"

RequestEnd CMethodRequest::Run()
{
    // Only a run of the method ends for its caller through the method
    // runner; one the runner would not start (no runner, another method
    // running, a name it does not know: its lookup raises, and the worker
    // logs it) ends at its end here, in words.
    IOperations* operations = m_context.operations.Get();
    if (operations == nullptr || operations->IsMethodRunning() || operations->GetMethodByName(m_method) == nullptr)
        return RequestEnd::Done;
    m_ran = true;
    operations->ExecuteMethodByName(m_method, m_caller);
    return RequestEnd::Done;
}

void CMethodRequest::Ended(RequestEnd end)
{
    // One that ran ended for its caller through the method runner; a refused
    // one was answered FALSE and never started.
    if (end == RequestEnd::Dropped || end == RequestEnd::Cancelled)
        m_context.controls.Notify(m_caller, NotifyMethodEnd,
                                  _bstr_t(end == RequestEnd::Dropped ? kTransferDropped : kMethodCanceled));
    else if (end == RequestEnd::Done && !m_ran)
    {
        // Taken by the worker, not started by the method runner: logged, and
        // its end told to the control that asked.
        GetLogger()->Log(1, m_context.log.LogSource(), KR70_POSITION(u"CMethodRequest::Ended"),
                         _bstr_t(u"The method was not run (its name is unknown, or another method runs)"), m_method);
        m_context.controls.Notify(m_caller, NotifyMethodEnd, _bstr_t(kMethodNotRun));
    }
}
