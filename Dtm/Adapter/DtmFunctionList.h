// CDtmFunctionList: the DTM object's function list as the frame asks for it
// through IDtm: the functions document of an operation phase, the start of a
// function that needs no control of its own, and whether the frame lets the
// functions open private dialogs. (IDtm is not served whole by one part: the
// COM class forwards these three operations here.)
//
// Rules:
// - Each operation writes its level-5 trace first (the DTM tag as source);
//   a null out-pointer is answered E_POINTER.
// - Each is tested against the state machine (a refusal is framework error
//   525); none of them changes the DTM's state.
// - A refusal or failure is logged at level 1 and answered S_OK with the
//   answer prepared before the work (VARIANT_FALSE, an empty document).
// - User-interface functions are refused by InvokeFunctionRequest (530): the
//   frame opens their controls itself.
// - Without a frame relation (before the DTM object's Initialize, after its
//   Terminate) the status and the function list fail with 528.
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction; the COM class's forwarding makes the object's language table
// the calling thread's around each operation (the functions' labels are
// its texts). Lock: none; the part keeps no state of its own.
// Lives on: the frame's thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class COutgoingDocuments;
class IDtmDocuments;
class IDTMStatus;
class ILogSource;

class CDtmFunctionList final
{
public:
    // `log`: the traces' and failures' source; `status`: the state machine and the private-dialog
    // flag; `documents`: the function list (528 without relation);
    // `outgoing`: the functions document's validation. None is owned; each
    // outlives the part.
    CDtmFunctionList(ILogSource& log, IDTMStatus& status, IDtmDocuments& documents, COutgoingDocuments& outgoing);
    CDtmFunctionList(const CDtmFunctionList&) = delete;
    CDtmFunctionList& operator=(const CDtmFunctionList&) = delete;

    // ---- IDtm's function operations (frame's thread) ----
    HRESULT GetFunctions(BSTR operationPhase, BSTR* functions);
    HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result);
    // Only VARIANT_TRUE counts as true (1 does not).
    HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result);

private:
    ILogSource& m_log;
    IDTMStatus& m_status;
    IDtmDocuments& m_documents;
    COutgoingDocuments& m_outgoing;
};
