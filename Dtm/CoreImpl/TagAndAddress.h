// CTagAndAddress: the DTM tag and the device's HART slave address, as the
// data set keeps them and the frame's parameter document carries them, with
// the device model's variables that the document carries too.
//
// Rules:
// - The tag is the device type's name from the device-type set-up on, and
//   the address 0, until a load or the frame's parameter document sets
//   others; without a tag the DTM answers the placeholder
//   (IDeviceSpecificDtm::kTagNotAvailable).
// - The address reaches the device model's offline memory (committed into
//   the data set through the edit session, typed and waiting values left
//   shown) after each set-up, each load (the state ExistingCreated, heard as
//   a state observer) and each accepted parameter document; a failure there
//   is logged, not passed on.
// - A parameter document is taken only when its bus information holds a
//   usable address (0 to 255): a refused document changes nothing.
// - The data-set stream holds the tag, then the address (RegisterWith).
//
// Lock: `m_tagLock` guards the tag against the readers on other threads
// (log sources); never held while calling out. The persistence manager
// reads and writes the tag object on the frame's thread (load, save) under
// no lock of ours. The address is the frame's thread's alone.
// Lives on: the frame's thread; Tag on any thread.
#pragma once

#include "Dtm/Core/StringObject.h"
#include "Dtm/Frame/IStateObserver.h"
#include "Dtm/HART/SlaveAddressInfo.h"
#include "Platform/ComDef.h"
#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"

class CDTMParameterDocumentImpl;
class CEditSession;
class CPersistenceManager;
class IDeviceModel;
class IHartAccess;

class CTagAndAddress : public IStateObserver
{
public:
    // `model` may be null (no device model: nothing to link, no variables).
    CTagAndAddress(IDeviceModel* model, CEditSession& edits) : m_model(model), m_edits(edits) {}
    CTagAndAddress(const CTagAndAddress&) = delete;
    CTagAndAddress& operator=(const CTagAndAddress&) = delete;

    // The device-type set-up: the tag becomes the type's name, the address 0
    // (not yet linked: LinkWithDeviceModel).
    void SetUp(const _bstr_t& deviceTypeName);
    // The tag's and the address's sections of the data-set stream, in this order.
    void RegisterWith(CPersistenceManager& persistence);
    // The address into the device model's offline memory; failures are logged.
    void LinkWithDeviceModel() noexcept;
    // The tag, or the placeholder while there is none (any thread).
    _bstr_t Tag();
    // The device connection's tag and address.
    void SetConnectParameters(IHartAccess& access);
    // The bus information and the device model's variables into the document.
    void FillParameterDocument(CDTMParameterDocumentImpl& document);
    // The document's tag, address and variables; true when the tag or the
    // address changed. Refused (the address's failure) before anything changes.
    bool SetParameters(CDTMParameterDocumentImpl& document);

    // ---- IStateObserver: after a load the address reaches the device model ----
    void OnStateChanged(DTMState oldState, DTMState newState, const _bstr_t& reason) override;

private:
    // The tag object's text (empty before the device type is known).
    _bstr_t TagText();
    void SetTag(const _bstr_t& tag);

    IDeviceModel* const m_model;
    CEditSession& m_edits;
    Threading::CMutex m_tagLock;
    CStringObject m_tag KR70_GUARDED_BY(m_tagLock);
    CSlaveAddressInfo m_slaveAddress;
};
