/*
 * Receives the calls a DTM makes on its frame, answers them at once and prints each accepted one
 * through the console. Methods that return an answer check its pointer first and fail with
 * E_POINTER before they count or print anything. A few calls also leave a trace in the members
 * (counts, transfer results, error texts, close requests), which the frame reads through the
 * accessors of the class; the others end with their event line. Objects must come from Create,
 * because the callbacks use the console pointer without a check.
 */
#include "FrameObject.h"

#include "DocumentSummary.h"

#include "Platform/OleAuto.h"

namespace testframe
{

namespace
{
// A null BSTR is COM's other form of the empty string, so both give the same text and the same map
// key. The length comes from the BSTR itself, so an embedded zero character does not cut the text
// short.
std::u16string Text(BSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
}

// The quotes keep an empty tag visible as "" in the event line. Invoke ids and channel paths go
// through here too.
std::string Tag(BSTR systemTag)
{
    return "\"" + Utf8(Text(systemTag)) + "\"";
}

// Only VARIANT_TRUE (-1) counts as true. The transfer results are stored by the same comparison,
// so the printed and the stored outcome agree.
const char* YesNo(VARIANT_BOOL value)
{
    return value == VARIANT_TRUE ? "TRUE" : "FALSE";
}
} // namespace

HRESULT CFrameObject::Create(CConsole& console, std::u16string schemaPath, CFrameObject** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    CComObject<CFrameObject>* created = nullptr;
    const HRESULT hr = CComObject<CFrameObject>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    // CreateInstance hands out an object with a reference count of zero; this makes it one, which
    // the caller must release.
    created->AddRef();
    // The console is borrowed, not owned, so it must outlive the object.
    created->m_console = &console;
    created->m_schemaPath = std::move(schemaPath);
    *object = created;
    return S_OK;
}

// ---- IFdtContainer ----

HRESULT CFrameObject::SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted)
{
    if (accepted == nullptr)
        return E_POINTER;
    // Counted before the handler runs, so a request whose save fails is counted as well.
    ++m_saveRequests;
    // The handler's text doubles as its result: "written to x" answers TRUE and is printed as
    // "(data set written to x)", while an empty text, or no handler at all, answers FALSE. The
    // DTM's call does not return until the handler has finished.
    const std::string saved = m_saveHandler ? m_saveHandler(Text(systemTag)) : std::string();
    *accepted = saved.empty() ? VARIANT_FALSE : VARIANT_TRUE;
    m_console->Event("IFdtContainer::SaveRequest(" + Tag(systemTag) + ") answered " + YesNo(*accepted) +
                     (saved.empty() ? "" : " (data set " + saved + ")"));
    return S_OK;
}

HRESULT CFrameObject::LockDataSet(BSTR systemTag, VARIANT_BOOL* locked)
{
    if (locked == nullptr)
        return E_POINTER;
    // One count serves all system tags, and a data set already locked is granted again: two locks
    // and one unlock leave 1.
    ++m_locks;
    *locked = VARIANT_TRUE;
    m_console->Event("IFdtContainer::LockDataSet(" + Tag(systemTag) + ") answered TRUE");
    return S_OK;
}

HRESULT CFrameObject::UnlockDataSet(BSTR systemTag, VARIANT_BOOL* unlocked)
{
    if (unlocked == nullptr)
        return E_POINTER;
    // Stops at zero, so an unlock without a lock cannot hide the next one: unlock, then lock gives
    // 1, not 0.
    if (m_locks > 0)
        --m_locks;
    *unlocked = VARIANT_TRUE;
    m_console->Event("IFdtContainer::UnlockDataSet(" + Tag(systemTag) + ") answered TRUE");
    return S_OK;
}

// The caller owns the returned BSTR and frees it with SysFreeString.
HRESULT CFrameObject::GetXMLSchemaPath(BSTR* path)
{
    if (path == nullptr)
        return E_POINTER;
    *path = SysAllocStringLen(m_schemaPath.data(), static_cast<UINT>(m_schemaPath.size()));
    m_console->Event("IFdtContainer::GetXMLSchemaPath answered " + Utf8(m_schemaPath));
    return *path != nullptr ? S_OK : E_OUTOFMEMORY;
}

// ---- IDtmEvents ----

HRESULT CFrameObject::OnParameterChanged(BSTR systemTag, BSTR parameters)
{
    m_console->Event("IDtmEvents::OnParameterChanged(" + Tag(systemTag) + ", " +
                     CDocumentSummary::Generic(Text(parameters)) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnErrorMessage(BSTR systemTag, BSTR message)
{
    const std::string text = Utf8(Text(message));
    // The list is not cleared here and may reallocate as it grows, so iterators taken from
    // ErrorMessages() do not survive a further message.
    m_errorMessages.push_back(text);
    m_console->Event("IDtmEvents::OnErrorMessage(" + Tag(systemTag) + "): " + text);
    return S_OK;
}

HRESULT CFrameObject::OnProgress(BSTR systemTag, BSTR title, LONG percent, VARIANT_BOOL show)
{
    m_console->Event("IDtmEvents::OnProgress(" + Tag(systemTag) + ", \"" + Utf8(Text(title)) + "\", " +
                     std::to_string(percent) + " %, " + (show == VARIANT_TRUE ? "shown" : "hidden") + ")");
    return S_OK;
}

HRESULT CFrameObject::OnUploadFinished(BSTR invokeId, VARIANT_BOOL success)
{
    m_console->Event("IDtmEvents::OnUploadFinished(" + Tag(invokeId) + ", " + YesNo(success) + ")");
    // An entry means the transfer has ended, its value how: false is a reported failure, no entry
    // is still running. A second report for the same id overwrites the first.
    m_transfers[Text(invokeId)] = success == VARIANT_TRUE;
    return S_OK;
}

HRESULT CFrameObject::OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success)
{
    m_console->Event("IDtmEvents::OnDownloadFinished(" + Tag(invokeId) + ", " + YesNo(success) + ")");
    // Shares the map with uploads, so an upload and a download need different invoke ids to be
    // told apart.
    m_transfers[Text(invokeId)] = success == VARIANT_TRUE;
    return S_OK;
}

HRESULT CFrameObject::OnApplicationClosed(BSTR invokeId)
{
    m_console->Event("IDtmEvents::OnApplicationClosed(" + Tag(invokeId) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnFunctionChanged(BSTR systemTag)
{
    m_console->Event("IDtmEvents::OnFunctionChanged(" + Tag(systemTag) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnChannelFunctionChanged(BSTR systemTag, BSTR channelPath)
{
    m_console->Event("IDtmEvents::OnChannelFunctionChanged(" + Tag(systemTag) + ", " + Tag(channelPath) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnPrint(BSTR systemTag, BSTR functionCall)
{
    // The request is only reported; S_OK does not mean that anything was printed.
    m_console->Event("IDtmEvents::OnPrint(" + Tag(systemTag) + ", " + CDocumentSummary::Generic(Text(functionCall)) +
                     ")");
    return S_OK;
}

HRESULT CFrameObject::OnNavigation(BSTR systemTag, BSTR navigation)
{
    m_console->Event("IDtmEvents::OnNavigation(" + Tag(systemTag) + ", " + Tag(navigation) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online)
{
    m_console->Event("IDtmEvents::OnOnlineStateChanged(" + Tag(systemTag) + ", " +
                     (online == VARIANT_TRUE ? "online" : "offline") + ")");
    return S_OK;
}

HRESULT CFrameObject::OnPreparedToRelease(BSTR systemTag)
{
    // A tag's first signal creates its entry at 0 and raises it to 1. The count only grows, so a
    // waiting frame looks for a rise, say from 1 to 2, not for a fixed value.
    ++m_preparedToRelease[Text(systemTag)];
    m_console->Event("IDtmEvents::OnPreparedToRelease(" + Tag(systemTag) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnPreparedToReleaseCommunication(BSTR systemTag)
{
    // Kept apart from the count above, so that giving up communication is not taken for readiness
    // to be released.
    ++m_preparedToReleaseCommunication[Text(systemTag)];
    m_console->Event("IDtmEvents::OnPreparedToReleaseCommunication(" + Tag(systemTag) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success)
{
    // Unlike the end of an upload or download, this outcome is printed but not stored.
    m_console->Event("IDtmEvents::OnInvokedFunctionFinished(" + Tag(invokeId) + ", " + YesNo(success) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnScanResponse(BSTR invokeId, BSTR response)
{
    m_console->Event("IDtmEvents::OnScanResponse(" + Tag(invokeId) + ", " + CDocumentSummary::Generic(Text(response)) +
                     ")");
    return S_OK;
}

// ---- IDtmEvents2 ----

HRESULT CFrameObject::OnStateChanged(BSTR systemTag, BSTR stateTransition)
{
    m_console->Event("IDtmEvents2::OnStateChanged(" + Tag(systemTag) + ", " +
                     CDocumentSummary::StateTransition(Text(stateTransition)) + ")");
    return S_OK;
}

// ---- IDtmAuditTrailEvents ----

HRESULT CFrameObject::OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted)
{
    // Each transaction is accepted without being remembered, so starts and ends are not matched
    // against each other.
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_TRUE;
    m_console->Event("IDtmAuditTrailEvents::OnStartTransaction(" + Tag(systemTag) + ") answered TRUE");
    return S_OK;
}

HRESULT CFrameObject::OnAuditTrailEvent(BSTR systemTag, BSTR auditTrailEvent)
{
    m_console->Event("IDtmAuditTrailEvents::OnAuditTrailEvent(" + Tag(systemTag) + ", " +
                     CDocumentSummary::Generic(Text(auditTrailEvent)) + ")");
    return S_OK;
}

HRESULT CFrameObject::OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted)
{
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_TRUE;
    m_console->Event("IDtmAuditTrailEvents::OnEndTransaction(" + Tag(systemTag) + ") answered TRUE");
    return S_OK;
}

// ---- IFdtActiveX ----

HRESULT CFrameObject::OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    // The refusal travels in the result value; the call itself succeeds with S_OK.
    m_console->Event("IFdtActiveX::OpenActiveXControlRequest(" + Tag(systemTag) + ", " +
                     CDocumentSummary::Generic(Text(functionCall)) + ") answered FALSE (the frame opens its controls)");
    return S_OK;
}

HRESULT CFrameObject::CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_TRUE;
    // Only queued, because the DTM is still inside its own call at this point. An id requested
    // twice before TakeCloseRequests empties the list appears in it twice.
    m_closeRequests.push_back(Text(invokeId));
    m_console->Event("IFdtActiveX::CloseActiveXControlRequest(" + Tag(invokeId) +
                     ") answered TRUE (the frame closes it once the call has returned)");
    return S_OK;
}

} // namespace testframe
