// CDtmActiveXInformation: the DTM object's IDtmActiveXInformation, which the
// frame asks for the control that shows a user-interface function: its class
// id and its programmatic id, found in the DTM's function list by the
// function call.
//
// Rules:
// - Each operation writes its level-5 trace first (the DTM tag as source);
//   a null out-pointer is answered E_POINTER.
// - Each is tested against the state machine (a refusal is framework error
//   525); neither changes the DTM's state.
// - A refusal or failure (a function that is unknown or has no control) is
//   logged at level 1 and answered S_OK with an empty text.
// - Without a frame relation (before the DTM object's Initialize, after its
//   Terminate) the status and the function list fail with 528.
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction and hands it out in its interface map
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): its reference count,
// QueryInterface and identity are the DTM object's, and each operation makes
// the object's language table the calling thread's.
//
// Lock: none; the part keeps no state of its own.
// Lives on: the frame's thread.
#pragma once

#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

class IDtmDocuments;
class IDTMStatus;
class ILogSource;

class CDtmActiveXInformation final : public CComPartImpl<IDtmActiveXInformation>
{
public:
    // `log`: the traces' and failures' source; `texts`: the DTM object's
    // language table; `status`: the state machine; `documents`: the function
    // list (528 without relation). None is owned; each outlives the part.
    CDtmActiveXInformation(ILogSource& log, const Threading::ThreadContextPtr& texts, IDTMStatus& status,
                           IDtmDocuments& documents);
    ~CDtmActiveXInformation() = default;
    CDtmActiveXInformation(const CDtmActiveXInformation&) = delete;
    CDtmActiveXInformation& operator=(const CDtmActiveXInformation&) = delete;

    // ---- IDtmActiveXInformation (frame's thread) ----
    HRESULT GetActiveXGuid(BSTR functionCall, BSTR* classId) override;
    HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) override;

private:
    // The frame around both operations: `find` looks the call up in the function list.
    template <class Find>
    HRESULT Answer(const _bstr_t& position, BSTR functionCall, BSTR* answer, Find&& find);

    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDTMStatus& m_status;
    IDtmDocuments& m_documents;
};
