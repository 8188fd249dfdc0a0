// The requests of one DTM to its frame's container and the frame's ActiveX,
// dialog and topology interfaces: open and close one of the DTM's controls,
// lock and unlock the data set, get and release the DTM of another project
// node, test a child's required protocol, show a user message. The DTM
// object's container services (CFrameContainer) answer these
// IContainerServices operations through this class, which holds no state of
// its own: it is built on the stack from the frame relation's status, the
// frame-interface access and the message decoupler at each call.
//
// Every operation that calls the frame first checks the outgoing call against
// the frame's FDT version (IDTMStatus::VerifyCondition: refused with 525 by an
// FDT 1.2.1 frame in a state that forbids it). Frame interfaces are fetched
// for the calling thread at each call and released before it returns; log
// entries carry the DTM tag as source.
//
// Lives on: the calling thread (the frame's thread, the DTM worker, the UI
// manager's close-request threads). No lock; the process-wide count of
// other DTMs handed out (GetDTMLookupCount) is atomic.
//
// Failure behaviour: no operation throws; refusals, missing frame interfaces
// and failures answer false, null or an empty text, with the log entries
// each operation names.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CMessageDecoupler;
class IDTMStatus;
class IFdtInterfaceAccess;

class CContainerServicesImpl
{
public:
    // None owned. `frame` gives the frame's container for the calling
    // thread; `decoupler` is the DTM object's hidden window on the frame's
    // thread (null: decoupled close requests fail).
    CContainerServicesImpl(IDTMStatus* status, IFdtInterfaceAccess* frame, CMessageDecoupler* decoupler);
    virtual ~CContainerServicesImpl() = default;

    // The frame opens the control of the function-call document: true when
    // it accepted (a success without an answer counts as accepted).
    bool OpenActiveXRequest(const _bstr_t& functionCall);
    // decouple false: asks the frame now, true when it accepted (a refusal is
    // logged at level 2). decouple true: posts WM_DECOUPLED_MESSAGE with a
    // heap copy of the invoke id (a `_bstr_t*` in wParam, lParam 0) to the
    // decoupler; the frame thread's handler frees it and asks the frame. True
    // when the post succeeded; when it fails, the copy is freed here.
    bool CloseActiveXRequest(const _bstr_t& invokeId, bool decouple);
    // True when the frame agreed; logged at level 5 on success, 2 otherwise.
    bool LockDataSet();
    bool UnlockDataSet();
    // The DTM of the project node with that system tag, holding the
    // reference the frame returned; null when the frame has none, refuses or
    // lacks its topology interface. Every non-null result counts as handed
    // out (CountDTMLookup) until ReleaseDTMForSystemTag.
    IUnknownPtr GetDTMForSystemTag(const _bstr_t& systemTag);
    // Tells the frame that the DTM got for the system tag is no longer used
    // (counts one release); true when the frame confirmed.
    bool ReleaseDTMForSystemTag(const _bstr_t& systemTag);
    // Whether the child DTM of the system tag lists the protocol id
    // (letter case ignored) among the bus categories it requires. A child
    // that was got is released again in every case.
    bool IsProtocolRequired(const _bstr_t& childSystemTag, const _bstr_t& protocolId);
    // The frame's answer document to a user-message document, or an empty text.
    _bstr_t UserDialog(_bstr_t userMessage);

    // Other DTMs handed out by GetDTMForSystemTag and not yet released, in
    // the whole process; the frame relation checks it when it terminates.
    static LONG GetDTMLookupCount();
    static void CountDTMLookup();
    static void CountDTMRelease();

private:
    _bstr_t Tag();
    void Log(LONG level, const WCHAR* method, const _bstr_t& message, const _bstr_t& details);
    // The frame's container for the calling thread, queried for I and released; null when absent.
    template <class I>
    _com_ptr_t<I> QueryFrame();

    IDTMStatus* m_pStatus;
    IFdtInterfaceAccess* m_pFrame;
    CMessageDecoupler* m_pDecoupler;
};
