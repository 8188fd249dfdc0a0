// CFrameContainer: the DTM's requests to its frame's container
// (IContainerServices): open and close a control, lock and unlock the data
// set, the DTM of another project node, the user dialog, the protocol a
// child requires, the linked DTMs and the child topology, and the container
// itself. The DTM object (CDTMBase) owns it from its construction to its
// destruction and hands it out (Container) to whoever asks the container:
// the UI manager, the persistence manager, the online-state observer, the
// linked-DTM list, the channels, the device model.
//
// Wired once by the DTM object's construction (Wire) with what the requests
// use that lives as long as the DTM object: the status and the channels by
// name (IChannelLookup). Attached state, its own: attached
// (Attach) while a frame relation (CDTMBaseImpl) lives, from the relation's
// construction to its destruction (Detach); the DTM object's hidden window
// for a decoupled close request is handed by the relation's Initialize
// (Open) and let go by Detach. Without a relation (before the DTM
// object's Initialize, after its Terminate) the DTM has no frame: the
// requests answer their refusal (false, a null DTM, no linked DTMs, an empty
// text, a null container) without a log entry and without calling the
// frame, and the child topology (GetChildren, DeleteChild, CreateChild)
// throws CBaseException 528 "Class is not initialized" at its own position.
//
// With a relation: the work is CContainerServicesImpl's (the requests) and
// CChildTopology's (the linked DTMs and the topology); both keep no state,
// so one is made for each call. Failure behaviour: see IContainerServices.
//
// Lock: none. The wiring is written once, on the constructing thread, before
// any other thread of the DTM object starts, and only read afterwards. The
// attached state and the window are atomics, changed on the frame's thread
// while no other thread of the DTM object runs (the relation waits for the
// UI manager's close requests before it detaches). A request that found the
// part attached uses only what outlives the relation.
// Lives on: any thread (the frame's, the DTM worker, the UI manager's close
// requests, the communication provider's thread).
#pragma once

#include "Dtm/Channels/IChannelLookup.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"

#include <atomic>
#include <vector>

class CChildTopology;
class CContainerServicesImpl;
class CMessageDecoupler;

class CFrameContainer final : public IContainerServices
{
public:
    // Detached. `frame`: the DTM object's frame interfaces (not owned; they
    // outlive this object).
    explicit CFrameContainer(IFdtInterfaceAccess& frame);
    ~CFrameContainer() override = default;
    CFrameContainer(const CFrameContainer&) = delete;
    CFrameContainer& operator=(const CFrameContainer&) = delete;

    // The DTM object's construction, once, before Attach: `status` (not
    // owned; it outlives this object) checks each outgoing call against the
    // frame's FDT version; `channels` (not owned; it outlives this object)
    // finds the channels the child topology names, only while attached.
    void Wire(IDTMStatus& status, IChannelLookup& channels);
    // A frame relation begins (its constructor), is handed the DTM object's
    // hidden window (its Initialize; not owned, null: decoupled close
    // requests fail) and ends (its destructor: the window is let go); frame's
    // thread.
    void Attach() noexcept;
    void Open(CMessageDecoupler* decoupler) noexcept;
    void Detach() noexcept;

    // ---- IContainerServices ----
    bool OpenActiveXRequest(const _bstr_t& functionCall) override;
    bool CloseActiveXRequest(const _bstr_t& invokeId, bool decouple) override;
    bool LockDataSet() override;
    bool UnlockDataSet() override;
    IUnknownPtr GetDTMForSystemTag(const _bstr_t& systemTag) override;
    bool ReleaseDTMForSystemTag(const _bstr_t& systemTag) override;
    bool IsProtocolRequired(const _bstr_t& childSystemTag, const _bstr_t& protocolId) override;
    void GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                       std::vector<_bstr_t>& systemTags) override;
    _bstr_t UserDialog(_bstr_t userMessage) override;
    IFdtContainerPtr GetFdtContainer() override;
    void GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags) override;
    void DeleteChild(const _bstr_t& channelName, const _bstr_t& child) override;
    _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& child) override;

private:
    // Whether a relation is attached.
    bool IsAttached() const noexcept;
    // Whether the requests are served: attached and wired.
    bool Answers() const noexcept;
    // Throws 528 at `position` unless the requests are served.
    void VerifyAttached(const WCHAR* position) const;
    // The requests' work for the call at hand.
    CContainerServicesImpl Requests();
    // The linked DTMs' and the child topology's work for the call at hand.
    CChildTopology Topology();

    IFdtInterfaceAccess& m_frame;
    // See Wire; null (empty) until then.
    IDTMStatus* m_status = nullptr;
    IChannelLookup* m_channels = nullptr;
    std::atomic<bool> m_attached{false};
    std::atomic<CMessageDecoupler*> m_decoupler{nullptr};
};
