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
#include "Framework/Threading/ThreadContext.h"
#include "Platform/WinTypes.h"

class IContainerServices;
class ILogSource;

class CUserInteraction : public CComPartImpl<IUserInteraction>
{
public:
    // `log`: the failures' source; `texts`: the DTM object's language table;
    // `container`: the frame's dialogs.
    CUserInteraction(ILogSource& log, const Threading::ThreadContextPtr& texts, IContainerServices& container)
        : m_log(log), m_texts(texts), m_container(container)
    {
    }
    CUserInteraction(const CUserInteraction&) = delete;
    CUserInteraction& operator=(const CUserInteraction&) = delete;

    // ---- IUserInteraction (frame's thread; block until the frame answered) ----
    HRESULT _ShowMessage(LONG messageType, BSTR title, BSTR text) override;
    HRESULT _AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton, LONG* answer) override;

private:
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IContainerServices& m_container;
};
