// CDtmFunctions: the DTM's own functions in the frame's function list (the
// offline and online parameterization, the about view) and the frame told
// each time their availability may have changed: the communication set or
// released (the transitions between CommunicationSet and Configured) and a
// data set loaded (the state ExistingCreated), heard as a state observer.
//
// Rules: the functions are added once, at the first device-type set-up; the
// list is kept as text until the frame asks for it. The frame hears of a
// change through its function-changed signal (IDTMNotification).
//
// Lock: none; nothing of its own changes after the set-up.
// Lives on: the frame's thread (AddTo); the state's changer (OnStateChanged:
// the frame's thread or the communication provider's thread).
#pragma once

#include "Dtm/Frame/IStateObserver.h"

class CFunctionManager;
class IDTMNotification;

class CDtmFunctions : public IStateObserver
{
public:
    explicit CDtmFunctions(IDTMNotification& frame) : m_frame(frame) {}
    CDtmFunctions(const CDtmFunctions&) = delete;
    CDtmFunctions& operator=(const CDtmFunctions&) = delete;

    // Adds the DTM's functions to the list, then compacts it.
    static void AddTo(CFunctionManager& functions);

    // ---- IStateObserver: the frame hears that the functions changed ----
    void OnStateChanged(DTMState oldState, DTMState newState, const _bstr_t& reason) override;

private:
    IDTMNotification& m_frame;
};
