// CDtmDocumentation: the frame's documentation request (IDtmDocumentation) and
// the function id a function call names. The print request (Request.h)
// makes the text on the DTM worker; the frame's thread waits for its end.
//
// Rules:
// - The function call must name a function that is available now; the
//   request waits behind the transfers, serving the frame thread's messages.
// - A request arriving while one waits (through the messages served) is
//   refused; every failure is logged and answers an empty text, S_OK.
// - The online function shows device values only from the expected device.
//
// The part implements its COM interface itself (Platform/ComPartImpl.h):
// the DTM object hands it out, and each of its operations makes the
// object's language table the calling thread's.
//
// Lock: none; `m_pending` is the frame's thread's alone.
// Lives on: the frame's thread (the request), the DTM worker (the print).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/WinTypes.h"

class CRequestQueue;
class IDtmDocuments;
class IDTMStatus;
class ILogSource;
struct PrintContext;

class CDtmDocumentation : public CComPartImpl<IDtmDocumentation>
{
public:
    // `log`: the trace's source; `texts`: the DTM object's language table;
    // `status`: the state machine's condition; `documents`: the function
    // list; `context`: the print requests'.
    CDtmDocumentation(ILogSource& log, const Threading::ThreadContextPtr& texts, IDTMStatus& status,
                      IDtmDocuments& documents, CRequestQueue& requests, const PrintContext& context)
        : m_log(log), m_texts(texts), m_status(status), m_documents(documents), m_requests(requests),
          m_context(context)
    {
    }
    CDtmDocumentation(const CDtmDocumentation&) = delete;
    CDtmDocumentation& operator=(const CDtmDocumentation&) = delete;

    // ---- IDtmDocumentation (frame's thread; waits for the worker, serving messages) ----
    HRESULT GetDocumentation(BSTR functionCall, BSTR* documentation) override;

    // "//@func:functionId" of a function-call document (func bound to its namespace).
    static LONG ReadFunctionId(const _bstr_t& functionCall);

private:
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDTMStatus& m_status;
    IDtmDocuments& m_documents;
    CRequestQueue& m_requests;
    const PrintContext& m_context;
    // A documentation request waits for the worker.
    bool m_pending = false;
};
