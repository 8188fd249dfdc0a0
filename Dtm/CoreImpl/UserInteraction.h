// CUserInteraction: the message boxes and questions a control asks the frame
// to show the user (IUserInteraction), through the container's dialog.
//
// Rules: a message's answer, and a frame that refuses the dialog, change
// nothing; a question answers what the frame's dialog answered.
//
// The part implements its COM interface itself (Platform/ComPartImpl.h):
// the DTM object hands it out, and each of its operations makes the
// object's language table the calling thread's.
//
// Lock: none. Lives on: the frame's thread; each call blocks until the frame
// answered.
#pragma once

#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/WinTypes.h"

class CDtmServices;

class CUserInteraction : public CComPartImpl<IUserInteraction>
{
public:
    explicit CUserInteraction(CDtmServices& dtm) : m_dtm(dtm) {}
    CUserInteraction(const CUserInteraction&) = delete;
    CUserInteraction& operator=(const CUserInteraction&) = delete;

    // ---- IUserInteraction (frame's thread; block until the frame answered) ----
    HRESULT _ShowMessage(LONG messageType, BSTR title, BSTR text) override;
    HRESULT _AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton, LONG* answer) override;

private:
    CDtmServices& m_dtm;
};
