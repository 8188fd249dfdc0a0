// CDtmParameters: the DTM's own parameter document. It serves the frame's
// IDtmParameter (the document handed out, a document taken in) and is what
// the document reads from the DTM at every refresh
// (IDTMParameterDocumentProvider).
//
// Rules:
// - GetParameters writes its level-5 trace first; SetParameters writes the
//   received document as its level-5 entry first. A null out-pointer is
//   answered E_POINTER. Both are tested against the state machine (a refusal
//   is framework error 525).
// - GetParameters answers the whole document whatever the selection says,
//   validated (and reduced to the frame's FDT version when its schemas
//   reject it) as every outgoing document.
// - SetParameters: an observer (user level 0, also without user
//   information) changes nothing (a level-2 warning, FALSE). The document is
//   checked, the data set locked (a refused lock answers FALSE), exported
//   variables the DTM does not have are refused (an error message to the
//   frame, 561 "Unknown exported parameter"), then the device-specific
//   object takes it (a refusal is reported to the frame as well). A changed
//   data set is marked modified and saved while still locked; the lock is
//   given back on every path.
// - A refusal or failure is logged at level 1 and answered S_OK with the
//   answer prepared before the work (an empty document, FALSE).
// - Without a frame relation (before the DTM object's Initialize, after its
//   Terminate) the document, the data set, the device type and the user
//   information fail with 528.
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction and hands it out in its interface map
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): its reference count,
// QueryInterface and identity are the DTM object's, and each operation makes
// the object's language table the calling thread's.
//
// Lock: none; the part keeps no state of its own.
// Lives on: the frame's thread (the frame, and the document's refresh).
#pragma once

#include "Dtm/Functions/DTMParameterDocumentProvider.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

#include <functional>

class CDTMParameterDocumentImpl;
class CPersistenceManager;
class COutgoingDocuments;
class IChannelAdministration;
class IDtmDocuments;
class IDTMNotification;
class ILogSource;

class CDtmParameters final : public CComPartImpl<IDtmParameter>, public IDTMParameterDocumentProvider
{
public:
    // The DTM's own parameter document (the documents part's) and the frame
    // relation's persistence manager for the call at hand, never kept; each
    // throws 528 while there is no relation.
    using ParameterDocument = std::function<CDTMParameterDocumentImpl&()>;
    using PersistenceManager = std::function<CPersistenceManager&()>;

    // `log`: the traces' and failures' source; `texts`: the DTM object's
    // language table; `device`: the device-specific object; `status`: the
    // state machine and the data-set state; `signals`: the error messages to
    // the frame; `documents`: the device type and the user information (528
    // without relation); `channels`: the channel collection; `outgoing`: the
    // document's validation. None is owned; each outlives the part.
    CDtmParameters(ILogSource& log, const Threading::ThreadContextPtr& texts, IDeviceSpecificDtm& device,
                   IDTMStatus& status, IDTMNotification& signals, IDtmDocuments& documents,
                   IChannelAdministration& channels, COutgoingDocuments& outgoing, ParameterDocument document,
                   PersistenceManager persistence);
    ~CDtmParameters() override = default;
    CDtmParameters(const CDtmParameters&) = delete;
    CDtmParameters& operator=(const CDtmParameters&) = delete;

    // ---- IDtmParameter (frame's thread) ----
    HRESULT GetParameters(BSTR selection, BSTR* parameters) override;
    HRESULT SetParameters(BSTR selection, BSTR parameters, VARIANT_BOOL* accepted) override;

    // ---- IDTMParameterDocumentProvider (the document's refresh) ----
    IDeviceSpecificDtm& DeviceSpecific() override { return m_device; }
    IDTMStatus& GetDTMStatus() override { return m_status; }
    IFdtChannelCollectionPtr GetChannelDictionary() override;
    bool IsDataSetDirty() override;
    CDeviceType& GetDeviceType() override;

private:
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDeviceSpecificDtm& m_device;
    IDTMStatus& m_status;
    IDTMNotification& m_signals;
    IDtmDocuments& m_documents;
    IChannelAdministration& m_channels;
    COutgoingDocuments& m_outgoing;
    ParameterDocument m_document;
    PersistenceManager m_persistence;
};
