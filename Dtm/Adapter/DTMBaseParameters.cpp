// CDTMBase: the parameter document (IDtmParameter), the channels
// (IDtmChannel) and the controls of the user-interface functions
// (IDtmActiveXInformation). Frame thread; the FDT method pattern of
// DTMBase.h; none of them changes the DTM's state.
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Frame/UserInfo.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{
constexpr LONG kLevelWarning = 2;
constexpr LONG kLevelLibraryTrace = 5;

// Whether the DTM's own parameter document has an exported variable of that
// name. The frame's name is compared as text, never put into a query.
bool HasExportedVariable(IXMLDOMDocument2Ptr ownDocument, const _bstr_t& name)
{
    // Without an own document no name is known, so _SetParameters refuses the first exported
    // variable it checks.
    if (ownDocument == nullptr)
        return false;
    // The search covers the whole own document at any depth; a null list counts as zero variables.
    IXMLDOMNodeListPtr variables = ownDocument->selectNodes(_bstr_t(u"//fdt:DtmVariable"));
    const LONG count = variables != nullptr ? variables->Getlength() : 0;
    for (LONG index = 0; index < count; ++index)
    {
        if (CXMLUtilities::GetAttributeValue(variables->Getitem(index), _bstr_t(u""), _bstr_t(u"name"), false) == name)
            return true;
    }
    return false;
}
} // namespace

// Works in two guarded steps: the first builds the document, the second traces and copies it. A
// refused state or a failed build is only logged, so the caller still gets S_OK and the text that
// document was initialised with.
HRESULT CDTMBase::_GetParameters(BSTR selection, BSTR* parameters)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetParameters"));
    if (parameters == nullptr)
        return E_POINTER;
    *parameters = nullptr;

    _bstr_t document(u"");
    try
    {
        // The whole document is the answer, whatever the selection says.
        const _bstr_t unused(selection, true);
        Status().VerifyCondition(DTMCondition_IDtmParameter);
        document = GetParameterDocument()->GetParameters();
        ValidateWithFallback(document, OutgoingDocument::Parameters, KR70_POSITION(u"CDTMBase::_GetParameters"));
    }
    KR70_CATCH_LOG(LogSource(), u"")

    try
    {
        GetLogger()->Log(kLevelLibraryTrace, LogSource(), KR70_POSITION(u"CDTMBase::_GetParameters"),
                         _bstr_t(u"Returned parameter document"), document);
        *parameters = document.copy();
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

// Checks run from cheap to costly: user level, DTM state, reading the document, data-set lock,
// variable names, and only then the device-specific object. Past the null check the call answers
// S_OK; acceptance is told by *accepted alone.
HRESULT CDTMBase::_SetParameters(BSTR selection, BSTR parameters, VARIANT_BOOL* accepted)
{
    const _bstr_t unused(selection, true);
    // The true makes _bstr_t copy the text. With false it would take over the frame's BSTR and
    // free it, although the caller still owns an [in] argument.
    const _bstr_t newDocument(parameters, true);
    try
    {
        GetLogger()->Log(kLevelLibraryTrace, LogSource(), KR70_POSITION(u"CDTMBase::_SetParameters"), newDocument,
                         _bstr_t(u""));
    }
    catch (...)
    {
        // Tracing never fails the traced call.
    }
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;

    // Set only once the lock is really held. It lives outside the try block so that the code after
    // the catch chain knows whether there is a lock to give back.
    bool locked = false;
    try
    {
        // An observer may not change the data set (also while the DTM has
        // no user information): a warning, and no further work.
        if (GetUserInfo()->GetUserLevel() == 0)
        {
            GetLogger()->Log(kLevelWarning, LogSource(), KR70_POSITION(u"CDTMBase::_SetParameters"),
                             _bstr_t(u"SetParameters not accepted. (User level = observer)"), _bstr_t(u""));
            return S_OK;
        }

        Status().VerifyCondition(DTMCondition_IDtmParameter);
        // Filled before the lock is taken, so a failure here leaves nothing to unlock.
        CDTMParameterDocumentImpl received;
        received.Initialize(nullptr, newDocument);

        // A refused lock is answered FALSE; the container logged it.
        if (!GetPersistenceManager()->LockDataSet())
            return S_OK;
        locked = true;

        IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(newDocument, true, GetFdtCommonNamespaceManager());
        // No result is looked at: a wrong namespace can stop the call only through an exception.
        GetXMLLoader()->CheckNamespace(loaded, _bstr_t(u"x-schema:DTMParameterSchema.xml"));

        // All names are checked before the device-specific object sees the document, so one
        // unknown name refuses the whole of it. With A and B in the own document and A and C
        // received, A passes, C raises the error and m_device.SetParameters is not called.
        if (received.HasExportedVariables())
        {
            IXMLDOMDocument2Ptr ownDocument = GetParameterDocument()->GetDocument();
            IXMLDOMNodeListPtr variables =
                loaded->selectNodes(_bstr_t(u"/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables//fdt:DtmVariable"));
            const LONG count = variables != nullptr ? variables->Getlength() : 0;
            for (LONG index = 0; index < count; ++index)
            {
                const _bstr_t name =
                    CXMLUtilities::GetAttributeValue(variables->Getitem(index), _bstr_t(u""), _bstr_t(u"name"), false);
                if (!HasExportedVariable(ownDocument, name))
                {
                    Notification().SignalError(_bstr_t(u"Error: Unknown exported variable detected in parameters document. Reject!"));
                    // The throw ends in the catch chain below: it is logged, *accepted stays
                    // VARIANT_FALSE and the lock is still given back.
                    throw CBaseException(KR70_POSITION(u"CDTMBase::_SetParameters"), ErrorUnknownParameter,
                                         _bstr_t(u"Unknown exported parameter detected in Parameter Document."));
                }
            }
        }

        // Acceptance and change are separate answers: a document that is accepted but changes
        // nothing gives VARIANT_TRUE without a new data-set state or a save request.
        bool changed = false;
        try
        {
            changed = m_device.SetParameters(received);
        }
        catch (const CBaseException& refusal)
        {
            // Only a CBaseException is reported to the frame as a refusal; other exceptions go
            // straight to the outer catch chain and are just logged.
            Notification().SignalError(_bstr_t(u"New parameter document is not accepted by user: ") + _bstr_t(u"\r\n") +
                        refusal.GetMessage());
            throw CBaseException(refusal);
        }
        *accepted = VARIANT_TRUE;

        // *accepted is already VARIANT_TRUE here, so a failure in the state change or the save
        // request is logged but does not withdraw the acceptance.
        if (changed)
        {
            Status().SetDataSetState(DataSetState_validModified);
            // Still locked: the save request goes straight to the frame.
            GetPersistenceManager()->RequestSaveIfDirty();
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")

    if (locked)
    {
        // Reached after success and after an exception alike. The unlock has its own guard, so its
        // failure is logged and leaves *accepted as it was.
        try
        {
            GetPersistenceManager()->UnlockDataSet();
        }
        KR70_CATCH_LOG(LogSource(), u"")
    }
    return S_OK;
}

HRESULT CDTMBase::_GetChannels(IFdtChannelCollection** channels)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetChannels"));
    if (channels == nullptr)
        return E_POINTER;
    *channels = nullptr;

    // Declared outside the try block: after a failure it is still null, and the caller gets S_OK
    // with a null collection.
    IFdtChannelCollectionPtr dictionary;
    try
    {
        Status().VerifyCondition(DTMCondition_IDtmChannel);
        dictionary = GetChannelDictionary();
    }
    KR70_CATCH_LOG(LogSource(), u"")
    // The caller owns the reference.
    *channels = dictionary.Detach();
    return S_OK;
}

// Same two steps as _GetParameters: look up, then copy. The copy has its own guard because it
// allocates; if it fails, *classId stays null and the call still answers S_OK.
HRESULT CDTMBase::_GetActiveXGuid(BSTR functionCall, BSTR* classId)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetActiveXGuid"));
    if (classId == nullptr)
        return E_POINTER;
    *classId = nullptr;

    _bstr_t answer(u"");
    try
    {
        const _bstr_t call(functionCall, true);
        Status().VerifyCondition(DTMCondition_IDtmActiveXInformation);
        answer = GetFunctionManager()->FindActiveXClassId(call);
    }
    KR70_CATCH_LOG(LogSource(), u"")

    try
    {
        *classId = answer.copy();
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_GetActiveXProgId(BSTR functionCall, BSTR* progId)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetActiveXProgId"));
    if (progId == nullptr)
        return E_POINTER;
    *progId = nullptr;

    // Handed out unchanged when the state is refused or the lookup throws, since the copy below
    // runs in either case.
    _bstr_t answer(u"");
    try
    {
        const _bstr_t call(functionCall, true);
        Status().VerifyCondition(DTMCondition_IDtmActiveXInformation);
        answer = GetFunctionManager()->FindActiveXProgId(call);
    }
    KR70_CATCH_LOG(LogSource(), u"")

    try
    {
        *progId = answer.copy();
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}
