// CFrameContainer: the DTM's requests to its frame's container
// (IContainerServices): open and close a control, lock and unlock the data
// set, the DTM of another project node, the user dialog, the protocol a
// child requires, the linked DTMs and the child topology, and the container
// itself. The DTM object (CDTMBase) owns it from its construction to its
// destruction and hands it out (Container) to whoever asks the container:
// the UI manager, the persistence manager, the online-state observer, the
// linked-DTM list, the channels, the device model.
//
// Attached state: a frame relation (CDTMBaseImpl) attaches what the requests
// use of it (its status, its message decoupler, its channel dictionary) from
// its construction to its destruction. Without a relation (before the DTM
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
// Lock: none. The relation is an atomic pointer, attached and detached on the
// frame's thread while no other thread of the DTM object runs (the relation
// waits for the UI manager's close requests before it detaches). A request
// runs to its end against the relation it read.
// Lives on: any thread (the frame's, the DTM worker, the UI manager's close
// requests, the communication provider's thread).
#pragma once

#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"

#include <atomic>
#include <functional>
#include <vector>

class CMessageDecoupler;

class CFrameContainer final : public IContainerServices
{
public:
    // What the requests use of an attached frame relation (the relation's
    // own members; they live as long as it is attached).
    struct CRelation
    {
        // Each outgoing call's check against the frame's FDT version.
        IDTMStatus& status;
        // The DTM object's hidden window for a decoupled close request (the
        // relation's pointer: null until the relation's Initialize).
        CMessageDecoupler* const& decoupler;
        // The relation's channel dictionary (null without one).
        std::function<IFdtChannelCollectionPtr()> channels;
    };

    // Detached. `frame`: the DTM object's frame interfaces (not owned; they
    // outlive this object).
    explicit CFrameContainer(IFdtInterfaceAccess& frame);
    ~CFrameContainer() override = default;
    CFrameContainer(const CFrameContainer&) = delete;
    CFrameContainer& operator=(const CFrameContainer&) = delete;

    // A frame relation begins (its constructor) and ends (its destructor);
    // frame's thread.
    void Attach(const CRelation& relation) noexcept;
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
    // The attached relation; null while detached.
    const CRelation* Relation() const noexcept;
    // The attached relation; throws 528 at `position` while detached.
    const CRelation& AttachedRelation(const WCHAR* position) const;

    IFdtInterfaceAccess& m_frame;
    std::atomic<const CRelation*> m_relation{nullptr};
};
