// IFrameRelationState: what the DTM's parts ask of the frame relation's
// state: whether the relation is there at all (the DTM object's Initialize
// to its Terminate) and whether the frame has set the communication.
//
// Rules: IsAttached never throws; IsCommunicationSet throws CBaseException
// 528 "Class is not initialized" without the relation.
// Lock: the implementation's (the state machine's).
// Lives on: any thread of the DTM core.
#pragma once

class IFrameRelationState
{
public:
    virtual ~IFrameRelationState() = default;

    virtual bool IsAttached() const noexcept = 0;
    virtual bool IsCommunicationSet() = 0;
};
