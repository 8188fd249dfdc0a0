// CEditSession: the offline control's edits as values, between the working
// copy the user types into and the data set the worker commits to.
//
// Rules:
// - An edit is a value. An Apply takes the values the user changed since
//   the last Apply at its click (under the values' lock) into a batch of its
//   own; the worker commits exactly those onto the data set. Values typed
//   later stay in the working copy.
// - A batch waits from its take until it is committed or given back; while
//   it waits its values stay shown in the working copy, on the data set's.
// - Batches commit in the order they are handed over, as one commit: one
//   audit event per parameter whose data-set value changed, in one
//   transaction (none for a commit that changes nothing).
// - Cancel drops the typed values at once (frame's thread, never refused);
//   an upload takes them out of the working copy at its request and, once
//   completed, supersedes the batches that waited at its request: they have
//   nothing left to commit.
// - A download whose "apply first" was answered OK takes the waiting batches
//   and the typed values; they commit before its transfer.
// - Values whose request never runs (refused, cancelled while it waits,
//   dropped) go back to the working copy as typed values, unapplied again,
//   under those typed since.
//
// Lives on: the frame's thread (take, discard, give back), the DTM worker
// (commit, supersede). The values' lock is the parameter registry's.
//
// Failure behaviour: without a device model or offline memory every operation
// does nothing (an Apply is queued without values); the frame's audit calls
// report their failures themselves.
#pragma once

#include "Dtm/CoreImpl/IChangeAudit.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Platform/WinTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class IDeviceModel;

class CEditSession : public IChangeAudit
{
public:
    using Batch = std::shared_ptr<EditedValues>;
    using Batches = std::vector<Batch>;
    // Queues a request that owns the batches; false when refused.
    using QueueBatches = std::function<bool(const Batches&)>;

    // `model` answers the device model (or null); `committed` runs on the
    // worker after a commit that changed the data set.
    CEditSession(std::function<IDeviceModel*()> model, std::function<void()> committed)
        : m_model(std::move(model)), m_committed(std::move(committed))
    {
    }

    // Whether the working copy holds values not in the data set (typed or waiting).
    bool HasUnapplied();
    // Whether the working copy holds values typed or given back since they
    // were last taken (what an Apply would take): the offline control's
    // unapplied values, whether a control is open or not.
    bool HasTyped();
    // An Apply takes the typed values into a batch, "apply first" the waiting
    // Applies' and the typed values, in their order; handed to `queue` under
    // the values' lock. False when refused: the values stay.
    bool Take(const QueueBatches& queue, bool applyFirst);
    // The batches' values go back to the working copy as typed values.
    void GiveBack(const Batches& batches);
    // Drops the typed values (Cancel).
    void DiscardTyped();
    // An upload's request: takes the typed values out of the working copy (to
    // give back should it never run; null when nothing was typed); `waiting`
    // receives the waiting batches.
    Batch TakeTyped(Batches& waiting);
    // Worker: commits the batches in their order; they stop waiting.
    void Commit(const Batches& batches);
    // Worker, at an upload's end: the typed values go and, when it
    // completed, the batches that waited at its request.
    void EndUpload(const Batches& overtaken, bool completed);
    // The value alone goes into the data set; typed and waiting values stay shown.
    void CommitValue(ULONG parameterId, const std::vector<BYTE>& bytes);
    // The changes' audit events, in one transaction (an online write's too).
    void Audit(const std::vector<CommittedChange>& changes) override;

private:
    // Runs `work` on the offline buffers under the values' lock; false without them.
    bool Locked(const std::function<void(IParameterBufferAdministration&)>& work);
    void Forget(const Batches& batches);

    std::function<IDeviceModel*()> m_model;
    std::function<void()> m_committed;
    // Under the values' lock; those of downloads applying first are not
    // taken by a later download.
    Batches m_waiting;
    std::set<Batch> m_ofTransfers;
};
