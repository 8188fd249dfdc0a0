// CDTMCoreImpl: the transmitter-specific business object of the DTM library
// (the DTM core). It holds the adapter CDTMBase, which serves the FDT
// interfaces, and is the adapter's device-specific object
// (IDeviceSpecificDtm): it answers the adapter's questions through its
// parts (settings, logger and language; the branding's information; the
// DTM's functions; the tag and the slave address), runs the device-type
// set-up and the communication's, and dispatches the named items. The COM
// operations that the frame and the controls call on the DTM are served by
// its parts, which it builds, wires and hands out; the device requests run
// on one worker thread (Request.h), so that those calls return at once.
//
// Parts, each with its own rules, lock and thread:
//   CRequestQueue          the worker, the turns, acceptance, removal, the
//                          release's drain (RequestQueue.h), run by
//   CRequestRunner         which runs, accepts and ends each request
//                          (RequestRunner.h)
//   RequestContexts        what each kind of request uses (RequestContext.h)
//   CEditSession           the offline control's edits as values
//   CHeldDeviceValues      the device's values held for the online writes
//   COnlineMemory          the online memory's values as bytes
//   COnlineWrites          the online values set, the writes and reads asked
//   CTransferBook          the transfers by invoke id
//   COnlineActions         the identity check, the edit actions, the close
//   CTransfers             uploads and downloads (IDtmOnlineParameter)
//   CParameterAccess       the controls' IParameterAccess with the edit
//                          session's actions
//   CMethodInteraction     IMethodInteraction
//   CUserInteraction       IUserInteraction
//   CDtmDocumentation      IDtmDocumentation
//   CWorkerCommunication   whether the worker may use the frame's
//                          communication (released, set anew, cached)
//   CCommunicationRelease  the shutdown thread, a release the frame did
//                          not ask to prepare, and the worker's stop
//   CDtmSettings           the DTM's folder, its settings file, the logger's
//                          configuration, the texts' language
//   CDtmInformation        the branding's answers: device types, the DTM
//                          information document, the branding's items
//   CTagAndAddress         the DTM tag and the slave address (data set,
//                          parameter document, the device model's link)
//   CDtmFunctions          the DTM's own functions and the frame told when
//                          their availability changes
// The core implements none of their contracts; the COM class reaches the
// operations through the accessors below. Each part is handed, through its
// constructor, only the contracts it uses: the frame relation's (signals,
// container, status, controls' notifications, data set lock and
// persistence, documents, relation state) through the adapter's relation
// handle, which answers as a DTM without relation outside Initialize to
// Terminate; the adapter itself as the log's source (ILogSource); the
// adapter's language table. Collaborators come from the
// installed device-model factory (DeviceModelFactory.h) at construction; a
// missing one is tolerated.
//
// Threads (Lives on):
//   frame's thread   construction, Initialize, the hooks, the items,
//                    destruction
//   DTM worker       the requests (one at a time)
//   shutdown thread  the release of the communication (one at a time)
// Values written by one thread and read by another are atomics; each part
// has small locks of its own, never held while calling out.
//
// Rules beyond the parts':
// - The device's replies tell the device's values held what the device
//   holds (OnlineWrites.h), bound once the device model is up.
// - The device-type set-up registers the functions, the data set's
//   persistent objects (tag, address, the device model's) and the state
//   observers once; the tag and the address are set anew each time.
//
// Failure behaviour: the hooks pass failures to the adapter's catch chains
// unless their comment says otherwise; the parts' operations answer as their
// headers say and never let an exception out.
#pragma once

#include "Dtm/Adapter/DTMBase.h"
#include "Dtm/CoreImpl/CommunicationRelease.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/DtmDocumentation.h"
#include "Dtm/CoreImpl/DtmFunctions.h"
#include "Dtm/CoreImpl/DtmInformation.h"
#include "Dtm/CoreImpl/DtmSettings.h"
#include "Dtm/CoreImpl/EditSession.h"
#include "Dtm/CoreImpl/HeldDeviceValues.h"
#include "Dtm/CoreImpl/MethodInteraction.h"
#include "Dtm/CoreImpl/OnlineActions.h"
#include "Dtm/CoreImpl/OnlineMemory.h"
#include "Dtm/CoreImpl/OnlineWrites.h"
#include "Dtm/CoreImpl/ParameterAccess.h"
#include "Dtm/CoreImpl/RequestContext.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/CoreImpl/RequestRunner.h"
#include "Dtm/CoreImpl/TagAndAddress.h"
#include "Dtm/CoreImpl/TransferBook.h"
#include "Dtm/CoreImpl/Transfers.h"
#include "Dtm/CoreImpl/UserInteraction.h"
#include "Dtm/CoreImpl/WorkerCommunication.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <memory>

class IBrandingManager;
class ICommunicationProvider;
class IDeviceModel;
class IHartAccess;

class CDTMCoreImpl : public IDeviceSpecificDtm
{
public:
    // Device identity states (item "IsIdentityCheckNeeded"), as COnlineActions keeps them.
    static constexpr LONG IdentityNotTested = COnlineActions::IdentityNotTested;
    static constexpr LONG IdentityConfirmed = COnlineActions::IdentityConfirmed;
    static constexpr LONG IdentityFailed = COnlineActions::IdentityFailed;

    // The collaborators of the installed factory are created; no thread, no file read.
    CDTMCoreImpl();
    // Terminates a frame relation still there, waits for shutdown threads,
    // stops the worker (queued requests dropped), deletes the device model first.
    ~CDTMCoreImpl() override;

    // DTM folder (null module: the program's), settings, branding, then the adapter's initialization.
    bool Initialize(HMODULE module, IUnknownPtr selfReference);
    // The adapter, which serves the FDT interfaces of the DTM object (frame's
    // thread); its Terminate ends this object's threads first (EndThreads).
    CDTMBase& Adapter() noexcept { return m_adapter; }

    // ---- IDeviceSpecificDtm ----
    // The core executes no function itself: false, `handled` as the caller set it.
    bool ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) override { return false; }
    // The core has no version text nor ready information text of its own
    // (the information document is built and filled, FillInformationDocument).
    _bstr_t GetVersionInfo() override { return _bstr_t(u""); }
    _bstr_t GetInformationXML() override { return _bstr_t(u""); }
    bool PrepareToDelete() override { return true; }
    void OnStatusEvent(LONG /*eventId*/) override {}
    void PrepareFunctionsDocument(IXMLDOMDocument2Ptr /*document*/, EOperationPhase /*phase*/) override {}
    void OnChildParameterChanged(const _bstr_t& /*text*/) override {}
    // The threads that hold the frame relation's contracts end before the
    // adapter ends the relation: the shutdown threads are waited for and a
    // worker still running stops (its queued requests dropped), as the
    // destructor would. After a release (PrepareToRelease stopped them
    // already) there is nothing left to stop.
    void EndThreads() noexcept override;
    void SetLanguage(const _bstr_t& languageId) override { m_settings.SetLanguage(languageId); }
    bool IsDeviceTypeSupported(CDeviceType& deviceType) override
    {
        return m_information.IsDeviceTypeSupported(deviceType);
    }
    void FillInformationDocument(CDTMInformationDocumentImpl& document) override
    {
        m_information.FillInformationDocument(document);
    }
    void GetClassID(CLSID& classId) override;
    void ConfigureLogger() override { m_settings.ConfigureLogger(); }
    void InitializeDTM(CDeviceType& deviceType) override;
    _bstr_t GetTag() override { return m_tagAndAddress.Tag(); }
    // The identity is tested anew, the communication provider initialized;
    // the worker caches the frame's communication interface first of all.
    bool SetCommunication() override;
    // The release runs on a shutdown thread (CommunicationRelease.h).
    bool PrepareToReleaseCommunication(bool& asynchronous) override;
    // Refused (538) while a release of the communication is at work: the
    // frame releases the communication once it heard the release's end. A
    // frame that never asked for the release is served: the release runs on
    // its thread before the call answers (CommunicationRelease.h).
    bool ReleaseCommunication() override;
    bool PrepareToRelease() override;
    void FillParameterDocument(CDTMParameterDocumentImpl& document) override
    {
        m_tagAndAddress.FillParameterDocument(document);
    }
    bool SetParameters(CDTMParameterDocumentImpl& document) override { return m_tagAndAddress.SetParameters(document); }
    void GetItem(const _bstr_t& name, _variant_t& value) override;
    bool SetItem(const _bstr_t& name, const _variant_t& value) override;
    _bstr_t GetDeviceIdentificationInformation(CDeviceType& deviceType, const _bstr_t& protocolId) override
    {
        return m_information.GetDeviceIdentificationInformation(deviceType, protocolId);
    }

    // ---- The parts that serve the COM operations (frame's thread) ----
    CTransfers& OnlineParameter() { return m_transfers; }
    CDtmDocumentation& Documentation() { return m_documentation; }
    CParameterAccess& ParameterAccess() { return m_parameterAccess; }
    CMethodInteraction& MethodInteraction() { return m_methods; }
    CUserInteraction& UserInteraction() { return m_user; }

    // The online values become the data set's, and no value the user set
    // online is held any more (tests meet the DTM anew with it between
    // inputs; no write may wait).
    void OnlineValuesFromTheDataSet() { m_writes.ForgetTheUsersValues(); }

    // ---- State, for the items and for tests ----
    // The DTM's folder and settings, the logger's configuration (tests read them).
    const CDtmSettings& Settings() const noexcept { return m_settings; }
    LONG GetDeviceIdentityState() const { return m_online.Identity(); }
    // The request queue: whether the worker runs, how many requests wait;
    // for tests that queue a marker behind the requests.
    CRequestQueue& Requests() { return m_requests; }
    IDeviceModel* GetDeviceModel() const { return m_pDeviceModel.get(); }

private:
    // The requests' contexts over the parts above (construction).
    RequestContexts MakeContexts();
    // The device model's set-up (first device-type set-up, frame's thread).
    void InitializeDeviceModel();

    // The adapter; first, so that it goes last. It asks this object only
    // from its Initialize to its Terminate.
    CDTMBase m_adapter{*this};
    // The factory's collaborators, in their order of creation.
    std::unique_ptr<ICommunicationProvider> m_pCommunicationProvider;
    std::unique_ptr<IBrandingManager> m_pBrandingManager;
    std::unique_ptr<IHartAccess> m_pHartAccess;
    std::unique_ptr<IDeviceModel> m_pDeviceModel;
    // The DTM's folder and what its settings file sets.
    CDtmSettings m_settings;
    // The branding's answers about the DTM and its device types.
    CDtmInformation m_information;
    // Functions, persistent objects, observers and device model are set up.
    bool m_setUp = false;

    // ---- The parts (wired in this order; each holds what it uses) ----
    CEditSession m_editSession;
    CTagAndAddress m_tagAndAddress;
    CDtmFunctions m_functions;
    CHeldDeviceValues m_held;
    COnlineMemory m_onlineMemory;
    COnlineWrites m_writes;
    COnlineActions m_online;
    CTransferBook m_transferBook;
    // Whether the worker may use the frame's communication.
    CWorkerCommunication m_communication;
    // What each kind of request uses; they outlive the queue's requests.
    const RequestContexts m_contexts;
    CTransfers m_transfers;
    CRequestRunner m_runner;
    CRequestQueue m_requests;
    CParameterAccess m_parameterAccess;
    CMethodInteraction m_methods;
    CUserInteraction m_user;
    CDtmDocumentation m_documentation;
    CCommunicationRelease m_release;
};
