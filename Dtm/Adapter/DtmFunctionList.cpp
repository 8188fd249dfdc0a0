// CDtmFunctionList: the functions document, a function's start and the
// private-dialog flag.
#include "Dtm/Adapter/DtmFunctionList.h"

#include "Dtm/Adapter/OutgoingDocuments.h"
#include "Dtm/Adapter/PartCall.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/Functions/FunctionManager.h"
#include "Framework/CatchChain.h"

// The four references are only stored and nothing is called through them here, so building the
// part needs no frame relation yet.
CDtmFunctionList::CDtmFunctionList(ILogSource& log, IDTMStatus& status, IDtmDocuments& documents,
                                   COutgoingDocuments& outgoing)
    : m_log(log), m_status(status), m_documents(documents), m_outgoing(outgoing)
{
}

HRESULT CDtmFunctionList::GetFunctions(BSTR operationPhase, BSTR* functions)
{
    return ServeCall(m_log, KR70_POSITION(u"CDtmFunctionList::GetFunctions"), S_OK, [&] {
        if (functions == nullptr)
            return E_POINTER;
        *functions = nullptr;
        // Declared outside the try so that the copy at the end still has a document to hand out
        // after a refusal or failure inside it.
        _bstr_t document(u"");
        try
        {
            // The second argument makes the wrapper copy the frame's string. Without it the
            // wrapper would take ownership and free a string that belongs to the caller.
            const _bstr_t phase(operationPhase, true);
            m_status.VerifyCondition(DTMCondition_IDtm_GetFunctions);
            document = m_documents.FunctionList().GetXML(phase);
            m_outgoing.Validate(document, COutgoingDocuments::Kind::Functions,
                                KR70_POSITION(u"CDtmFunctionList::GetFunctions"));
        }
        KR70_CATCH_LOG(m_log.LogSource(), u"CDtmFunctionList::GetFunctions")
        *functions = document.copy();
        return S_OK;
    });
}

HRESULT CDtmFunctionList::InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result)
{
    return ServeCall(m_log, KR70_POSITION(u"CDtmFunctionList::InvokeFunctionRequest"), S_OK, [&] {
        if (result == nullptr)
            return E_POINTER;
        *result = VARIANT_FALSE;
        const _bstr_t invoke(invokeId, true);
        const _bstr_t call(functionCall, true);
        // No try of its own here: a refusal or a failing function leaves the lambda as an
        // exception, and ServeCall turns it into the S_OK it was given. The result is then still
        // VARIANT_FALSE, because it is set to true only after ExecuteFunction has returned.
        m_status.VerifyCondition(DTMCondition_IDtm_InvokeFunctionRequest);
        // User-interface functions are refused there (530).
        m_documents.FunctionList().ExecuteFunction(invoke, call);
        *result = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT CDtmFunctionList::PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result)
{
    return ServeCall(m_log, KR70_POSITION(u"CDtmFunctionList::PrivateDialogEnabled"), S_OK, [&] {
        if (result == nullptr)
            return E_POINTER;
        *result = VARIANT_FALSE;
        m_status.VerifyCondition(DTMCondition_IDtm_PrivateDialogEnabled);
        // VARIANT_TRUE is -1, so a frame that passes 1 switches private dialogs off. The result
        // does not echo the flag: it becomes VARIANT_TRUE whenever the call went through, for
        // switching off as well.
        m_status.CanOpenPrivateDialog(enabled == VARIANT_TRUE);
        *result = VARIANT_TRUE;
        return S_OK;
    });
}
