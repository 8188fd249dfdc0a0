// The state and status values of one DTM and the checks of frame calls
// against its state. Implemented by the DTM object's status part
// (CFrameStatus, Dtm/FrameRelation/FrameStatus.h); held (not owned) by the DTM object, the channel objects, the function manager and
// its function objects, the documents, the version extenders and tag
// filters, and the online-state observer.
//
// Status values are pushed to the open controls on change only: each setter
// compares, stores and, when the value changed, queues one DTMInfo
// notification with that single attribute.
//
// Lives on: any thread. Only the state is guarded (by the state machine's
// lock); the other values are single values written by their setter.
//
// Failure behaviour: a refused state change throws CBaseException 518
// ("<old> -> <new>"); a refused incoming or outgoing call throws 525
// ("<call name> [State:<state name>]"); GetVersionInfo without the DTM
// object's callback throws 528; setters pass on failures of their
// notification with their own position added.
#pragma once

#include "Dtm/Frame/DTMOutgoingCondition.h"
#include "Dtm/Frame/DTMState.h"
#include "Platform/ComDef.h"

class IDTMStatus
{
public:
    virtual ~IDTMStatus() = default;

    // A change to the current state does nothing; otherwise the state
    // machine's SetState (table check unless skipCheck, observers told after
    // its lock is left). `reason`: empty, or the frame's communication-error
    // document of an aborted connection.
    virtual void SetState(DTMState newState, bool skipCheck, const _bstr_t& reason) = 0;
    // FDT data-set state: 0 default, 1 validModified, 2 invalidModified, 3 allDataLoaded.
    virtual void SetDataSetState(LONG dataSetState) = 0;
    virtual void SetIsCommunicating(bool communicating) = 0;
    virtual DTMState GetState() = 0;
    virtual LONG GetDataSetState() = 0;
    // A call the DTM is about to make to the frame; throws 525 when the
    // frame's FDT version refuses it in the current state.
    virtual void VerifyCondition(DTMOutgoingCondition condition) = 0;
    // A call the frame made to the DTM; throws 525 when the condition table
    // refuses it in the current state.
    virtual void VerifyCondition(DTMCondition condition) = 0;
    virtual bool IsBusy() = 0;
    virtual void SetBusy(bool busy) = 0;
    // The DTM tag (the source of the DTM's log entries).
    virtual _bstr_t GetTag() = 0;
    // The frame's name of this DTM's project node.
    virtual _bstr_t GetSystemTag() = 0;
    virtual _bstr_t GetVersionInfo() = 0;
    virtual bool IsPrivateDialogEnabled() = 0;
    virtual void CanOpenPrivateDialog(bool enabled) = 0;
    // Whether the frame speaks FDT 1.2.1.
    virtual bool IsFdt121() = 0;
    virtual _bstr_t GetSystemGuiLabel() = 0;
    virtual void SetSystemGuiLabel(const _bstr_t& label) = 0;
    virtual void SetIsModifiedInDevice(bool modified) = 0;
    virtual bool IsModifiedInDevice() = 0;
    // The decimal language id ("1033" after initialization).
    virtual _bstr_t GetLanguageId() = 0;
};
