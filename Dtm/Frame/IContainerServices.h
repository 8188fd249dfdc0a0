// Requests of the DTM to the frame's container: open and close one of the
// DTM's user-interface controls, lock and unlock the data set, get and
// release the DTM of another project node, ask the user through the frame's
// dialog, list and change the child topology, and the frame's container
// itself. Implemented by the DTM's frame relation; held (not owned) by the
// UI manager, the user dialog, the online-state observer and the linked-DTM
// list.
//
// Every operation that calls the frame first checks the outgoing call
// against the frame's FDT version (IDTMStatus::VerifyCondition). Frame
// interfaces are fetched anew for the calling thread at every call; any
// thread may call.
//
// Failure behaviour: the requests the frame may refuse or not support (open
// and close a control, lock and unlock, get and release another DTM, the user
// dialog, GetLinkedDTMs) answer a refusal or a missing frame interface with
// false, null or an empty text and a log entry and never throw; GetChildren,
// DeleteChild and CreateChild throw CBaseException (540, 582, 583, 525).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"

#include <vector>

class IContainerServices
{
public:
    virtual ~IContainerServices() = default;

    // Asks the frame to open the control of a function-call document.
    virtual bool OpenActiveXRequest(const _bstr_t& functionCall) = 0;
    // Asks the frame to close the control opened under the invoke id; with
    // decouple the request is posted to the frame's thread and the result
    // says only whether the post succeeded.
    virtual bool CloseActiveXRequest(const _bstr_t& invokeId, bool decouple) = 0;
    virtual bool LockDataSet() = 0;
    virtual bool UnlockDataSet() = 0;
    // The DTM of the project node with that system tag, holding one
    // reference; null when the frame has none or refuses. Balanced by
    // ReleaseDTMForSystemTag.
    virtual IUnknownPtr GetDTMForSystemTag(const _bstr_t& systemTag) = 0;
    virtual bool ReleaseDTMForSystemTag(const _bstr_t& systemTag) = 0;
    // Whether the child DTM of that system tag requires the protocol id
    // (compared without regard to letter case).
    virtual bool IsProtocolRequired(const _bstr_t& childSystemTag, const _bstr_t& protocolId) = 0;
    // Appends the system tags of the children of a project node's channel path.
    virtual void GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                               std::vector<_bstr_t>& systemTags) = 0;
    // Shows a user-message document through the frame; the frame's answer
    // document, or an empty text.
    virtual _bstr_t UserDialog(_bstr_t userMessage) = 0;
    // The frame's container for the calling thread, or null before the frame
    // gave one. (The same operation as IFdtInterfaceAccess::GetFdtContainer;
    // one body serves both.)
    virtual IFdtContainerPtr GetFdtContainer() = 0;
    // Appends the system tags of the children below one of the DTM's channels.
    virtual void GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags) = 0;
    virtual void DeleteChild(const _bstr_t& channelName, const _bstr_t& child) = 0;
    // The frame's answer text.
    virtual _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& child) = 0;
};
