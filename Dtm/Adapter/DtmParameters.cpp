// CDtmParameters: the DTM's own parameter document, handed out and taken in.
#include "Dtm/Adapter/DtmParameters.h"

#include "Dtm/Adapter/OutgoingDocuments.h"
#include "Dtm/Adapter/PartCall.h"
#include "Dtm/Channels/IChannelAdministration.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/DeviceModel/UserInfo.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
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
    // Without an own document no name is known, so the caller refuses the first variable it
    // checks.
    if (ownDocument == nullptr)
        return false;
    // Searches at any depth, whereas SetParameters looks for the received variables under one
    // fixed path.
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

// The two functions are moved in and called anew at each use, so what they return always belongs
// to the relation of that moment.
CDtmParameters::CDtmParameters(ILogSource& log, const Threading::ThreadContextPtr& texts, IDeviceSpecificDtm& device,
                               IDTMStatus& status, IDTMNotification& signals, IDtmDocuments& documents,
                               IChannelAdministration& channels, COutgoingDocuments& outgoing,
                               ParameterDocument document, PersistenceManager persistence)
    : m_log(log), m_texts(texts), m_device(device), m_status(status), m_signals(signals), m_documents(documents),
      m_channels(channels), m_outgoing(outgoing), m_document(std::move(document)),
      m_persistence(std::move(persistence))
{
}

HRESULT CDtmParameters::GetParameters(BSTR selection, BSTR* parameters)
{
    const _bstr_t position = KR70_POSITION(u"CDtmParameters::GetParameters");
    return ServePartCall(m_log, m_texts, position, S_OK, [&] {
        if (parameters == nullptr)
            return E_POINTER;
        *parameters = nullptr;

        _bstr_t document(u"");
        // This inner try keeps a failure from leaving the lambda: the trace and the copy below
        // still run, with what the document holds by then.
        try
        {
            // The whole document is the answer, whatever the selection says.
            const _bstr_t unused(selection, true);
            m_status.VerifyCondition(DTMCondition_IDtmParameter);
            document = m_document().GetParameters();
            m_outgoing.Validate(document, COutgoingDocuments::Kind::Parameters, position);
        }
        catch (...)
        {
            ::LogCurrentException(m_log.LogSource(), position);
        }
        GetLogger()->Log(kLevelLibraryTrace, m_log.LogSource(), position, _bstr_t(u"Returned parameter document"),
                         document);
        *parameters = document.copy();
        return S_OK;
    });
}

// Does by hand what GetParameters leaves to ServePartCall: the language table, the trace and the
// catch that turns a failure into S_OK. Past the null check the HRESULT is S_OK on every path, so
// the frame learns the outcome from the accepted flag alone.
HRESULT CDtmParameters::SetParameters(BSTR selection, BSTR parameters, VARIANT_BOOL* accepted)
{
    // Stands until the return, so the unlock and the logging at the end run under the object's
    // language table too.
    const Threading::CThreadContextScope scope(m_texts);
    const _bstr_t position = KR70_POSITION(u"CDtmParameters::SetParameters");
    try
    {
        const _bstr_t unused(selection, true);
        // The received document is the trace entry's message.
        GetLogger()->Log(kLevelLibraryTrace, m_log.LogSource(), position, _bstr_t(parameters, true), _bstr_t(u""));
    }
    catch (...)
    {
        // Tracing never fails the traced call.
    }
    // Tested after the trace, so a call with a null out-pointer is still recorded.
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;

    // True only once LockDataSet has succeeded. It lives outside the try because the unlock after
    // the catch depends on it; the early returns inside the try all happen while it is false.
    bool locked = false;
    try
    {
        const _bstr_t newDocument(parameters, true);
        // An observer may not change the data set (also while the DTM has
        // no user information): a warning, and no further work.
        if (m_documents.UserInfo()->GetUserLevel() == 0)
        {
            GetLogger()->Log(kLevelWarning, m_log.LogSource(), position,
                             _bstr_t(u"SetParameters not accepted. (User level = observer)"), _bstr_t(u""));
            return S_OK;
        }

        // Comes after the user level check, so an observer gets the warning and not a 525,
        // whatever state the DTM is in.
        m_status.VerifyCondition(DTMCondition_IDtmParameter);
        CDTMParameterDocumentImpl received;
        received.Initialize(nullptr, newDocument);

        // A refused lock is answered FALSE; the container logged it.
        if (!m_persistence().LockDataSet())
            return S_OK;
        locked = true;

        // The same text is parsed a second time: this copy is queried here, while the other one
        // goes to the device object. The lock is already held, so a malformed document or a wrong
        // namespace has to leave by an exception, which the catch below takes before the unlock. A
        // plain return from here on would keep the data set locked.
        IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(newDocument, true, GetFdtCommonNamespaceManager());
        GetXMLLoader()->CheckNamespace(loaded, _bstr_t(u"x-schema:DTMParameterSchema.xml"));

        if (received.HasExportedVariables())
        {
            IXMLDOMDocument2Ptr ownDocument = m_document().GetDocument();
            IXMLDOMNodeListPtr variables =
                loaded->selectNodes(_bstr_t(u"/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables//fdt:DtmVariable"));
            const LONG count = variables != nullptr ? variables->Getlength() : 0;
            // The names are all checked before the device object sees the document, so one unknown
            // name refuses it whole. With own variables A and B and received A, B and X, the first
            // two pass, X at index 2 throws, and the flag stays FALSE.
            for (LONG index = 0; index < count; ++index)
            {
                const _bstr_t name =
                    CXMLUtilities::GetAttributeValue(variables->Getitem(index), _bstr_t(u""), _bstr_t(u"name"), false);
                if (!HasExportedVariable(ownDocument, name))
                {
                    // Signalled before the throw because the outer catch only writes to the log;
                    // the frame would otherwise get no message.
                    m_signals.SignalError(
                        _bstr_t(u"Error: Unknown exported variable detected in parameters document. Reject!"));
                    throw CBaseException(position, ErrorUnknownParameter,
                                         _bstr_t(u"Unknown exported parameter detected in Parameter Document."));
                }
            }
        }

        bool changed = false;
        try
        {
            // Returning false is not a refusal: the document was taken but changed nothing, so the
            // answer is TRUE without a save request. A refusal comes as an exception.
            changed = m_device.SetParameters(received);
        }
        catch (const CBaseException& refusal)
        {
            m_signals.SignalError(_bstr_t(u"New parameter document is not accepted by user: ") + _bstr_t(u"\r\n") +
                                  refusal.GetMessage());
            throw CBaseException(refusal);
        }
        *accepted = VARIANT_TRUE;

        // The answer is already TRUE at this point. If marking or saving fails, the failure is
        // logged and the answer stays, since the device object has taken the document.
        if (changed)
        {
            m_status.SetDataSetState(DataSetState_validModified);
            // Still locked: the save request goes straight to the frame.
            m_persistence().RequestSaveIfDirty();
        }
    }
    catch (...)
    {
        ::LogCurrentException(m_log.LogSource(), position);
    }

    // Placed after the catch so that it runs on success and failure alike. It has its own try
    // because asking for the persistence manager can itself throw, and no exception may reach the
    // frame.
    if (locked)
    {
        try
        {
            m_persistence().UnlockDataSet();
        }
        catch (...)
        {
            ::LogCurrentException(m_log.LogSource(), position);
        }
    }
    return S_OK;
}

// Asking for the collection counts as a first use: channels set aside until then are made before
// it is returned, so a refresh of the parameter document can trigger their making.
IFdtChannelCollectionPtr CDtmParameters::GetChannelDictionary() { return m_channels.GetChannelDictionary(); }

bool CDtmParameters::IsDataSetDirty() { return m_persistence().IsDirty(); }

CDeviceType& CDtmParameters::GetDeviceType() { return m_documents.DeviceType(); }
