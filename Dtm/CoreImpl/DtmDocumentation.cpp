/*
 * Turns a function call from the frame into a documentation text by queuing a print request and
 * waiting for its end. GetDocumentation checks the DTM's status and the function first, then
 * shares an answer object with the request: its handle ends the wait and its text goes to the
 * frame. The wait serves messages, so the frame can call in again on the same thread, and
 * m_pending catches that.
 */
#include "Dtm/CoreImpl/DtmDocumentation.h"

#include "Common/Conversions.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/Functions/FunctionManager.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

LONG CDtmDocumentation::ReadFunctionId(const _bstr_t& functionCall)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(functionCall, false);
    // The XPath below uses the func prefix, which MSXML resolves only once it is declared on the
    // document.
    document->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(u"xmlns:func='x-schema:DTMFunctionsSchema.xml'"));
    const _bstr_t id = CXMLUtilities::GetNodeValue(document, _bstr_t(u"//@func:functionId"), false);
    return CConversions::to_long(id, 10);
}

HRESULT CDtmDocumentation::GetDocumentation(BSTR functionCall, BSTR* documentation)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CDtmDocumentation::GetDocumentation"));
    if (documentation == nullptr)
        return E_POINTER;
    // A null argument becomes an empty text, so the steps below have a _bstr_t to work on either
    // way.
    const _bstr_t call = CoreParts::Copy(functionCall);
    // The request's own answer: empty unless its print made a text.
    const auto answer = std::make_shared<CPrintRequest::Answer>();
    CBaseException failure;
    bool waiting = false;
    try
    {
        m_status.VerifyCondition(DTMCondition_IDtmDocumentation);
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(call, true);
        const _bstr_t idText = CXMLUtilities::GetAttributeValue(document, _bstr_t(u"//FDTFunctionCall"),
                                                                _bstr_t(u"func:functionId"), true);
        const LONG functionId = CConversions::to_long(idText, 10);
        m_documents.FunctionList().CheckFunctionAvailable(functionId, true);

        // A request arriving while one waits (through the messages served) is refused.
        if (m_pending)
            throw CBaseException(KR70_POSITION(u"CDtmDocumentation::GetDocumentation"),
                                 _bstr_t(u"A documentation request is already running."), _bstr_t(u""));
        m_pending = true;
        // Remembers that this call set m_pending. A nested call that is refused throws before this
        // point, so it leaves the mark of the outer, still waiting call alone.
        waiting = true;
        m_requests.Start();
        if (!m_requests.Queue(std::make_unique<CPrintRequest>(call, answer, m_context)))
            throw CBaseException(KR70_POSITION(u"CDtmDocumentation::GetDocumentation"),
                                 _bstr_t(u"The DTM worker does not accept requests."), _bstr_t(u""));
        // The wait has no time limit, so a request the queue did not take must not get here; the
        // throw above sees to that.
        Threading::WaitWithMessagePump(1, &answer->done, FALSE, INFINITE);
    }
    KR70_CATCH_CAPTURE(failure, u"CDtmDocumentation::GetDocumentation")
    if (waiting)
        m_pending = false;
    if (failure.IsSet())
        CoreParts::LogCaptured(KR70_POSITION(u"CDtmDocumentation::GetDocumentation"), failure);
    // Reached after a failure too: the answer's text is then normally still empty, and the frame
    // gets an empty BSTR with S_OK.
    CoreParts::CopyOut(answer->text, documentation);
    return S_OK;
}
