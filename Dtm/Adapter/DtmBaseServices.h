// CDtmBaseServices: the DTM object's IDTMBaseServices, the interface between
// the DTM object and its own user-interface controls: registration (with a
// data-set lock), close requests, texts, data-set locks, version, the
// DTMInfo status document and the device-specific object's named items.
//
// Rules:
// - None of the operations is tested against the state machine: a control
//   may call in any state.
// - Three ways of answering:
//     log and succeed  _CloseRequest, _LockDataSet, _UnlockDataSet,
//                      _RegisterActiveXControl, _UnregisterActiveXControl:
//                      failures logged at level 1, S_OK with VARIANT_FALSE;
//     error info       _GetDTMInfo, _GetItem, _SetItem: the failure's HRESULT
//                      (0x80040000 + code) with COM error information
//                      (description = the message, no source, null GUID);
//     unguarded        _GetText, _GetVersionInfo: their work raises no
//                      framework error while the DTM lives; a failure (no
//                      relation any more, no memory) is logged and answered E_FAIL.
// - Every interface argument is borrowed: the registered control is kept
//   with a reference of its own by the UI manager, never by this part.
// - Without a frame relation (before the DTM object's Initialize, after its
//   Terminate) the UI manager, the data-set lock, the device type and the
//   user information are not there: what needs them fails with 528 "Class
//   is not initialized" and answers as above.
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction and hands it out in its interface map
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): its reference count,
// QueryInterface and identity are the DTM object's, and each operation makes
// the object's language table the calling thread's.
//
// Lock: none; the part keeps no state of its own.
// Lives on: the frame's thread (the controls call on it).
#pragma once

#include "Contracts/FrameworkInterfaces.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/WinTypes.h"

#include <functional>

class CUIManager;
class IDataSetLock;
class IDeviceSpecificDtm;
class IDtmDocuments;
class IDTMStatus;
class ILogSource;

class CDtmBaseServices final : public CComPartImpl<IDTMBaseServices>
{
public:
    // The frame relation's UI manager for the call at hand, never kept;
    // throws 528 while there is no relation.
    using UIManager = std::function<CUIManager&()>;

    // `log`: the traces' and failures' source; `texts`: the DTM object's
    // language table; `device`: the named items; `status`: the status values;
    // `documents`: the device type and the user information, `dataSetLock`:
    // the data set's lock (both 528 without relation). None is owned; each
    // outlives the part.
    CDtmBaseServices(ILogSource& log, const Threading::ThreadContextPtr& texts, IDeviceSpecificDtm& device,
                     IDTMStatus& status, IDtmDocuments& documents, IDataSetLock& dataSetLock, UIManager controls);
    ~CDtmBaseServices() = default;
    CDtmBaseServices(const CDtmBaseServices&) = delete;
    CDtmBaseServices& operator=(const CDtmBaseServices&) = delete;

    // ---- IDTMBaseServices (frame's thread) ----
    // The frame is asked from a thread of its own, after this call returned.
    HRESULT _CloseRequest(BSTR invokeId) override;
    HRESULT _GetText(BSTR key, BSTR* text) override;
    HRESULT _LockDataSet(VARIANT_BOOL* locked) override;
    HRESULT _UnlockDataSet(VARIANT_BOOL* unlocked) override;
    HRESULT _GetVersionInfo(BSTR* version) override;
    // <DTMInfo state dataSetState tag name userLevel isPrivateDialogEnabled
    // modifiedInDevice/>; after a failure the empty <DTMInfo/>.
    HRESULT _GetDTMInfo(BSTR* dtmInfo) override;
    HRESULT _GetItem(BSTR name, VARIANT* value) override;
    HRESULT _SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done) override;
    // A refused lock leaves the control registered (VARIANT_FALSE).
    HRESULT _RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* registered) override;
    HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unregistered) override;

private:
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDeviceSpecificDtm& m_device;
    IDTMStatus& m_status;
    IDtmDocuments& m_documents;
    IDataSetLock& m_dataSetLock;
    UIManager m_controls;
};
