// CTransferBook: the uploads and downloads of the DTM worker by invoke id,
// for a cancel, for the refusal of a second transfer under a pending id and
// for the offline control's state.
//
// Rules:
// - A transfer is pending from its acceptance (Accept) until its end: it
//   waits until the worker takes it up (TakeUp), runs until Finish, or goes
//   unrun (Forget).
// - Cancel by invoke id: the running transfer of that id is aborted (the
//   abort is called under the book's lock, so that it cannot reach a
//   transfer that has finished meanwhile); a waiting one is marked, and the
//   worker does not start it (TakeUp answers false).
// - One entry per acceptance: two waiting transfers under one id are two
//   entries; Forget and TakeUp remove one each.
// - An empty invoke id is never pending, but a cancel with an empty id
//   aborts a running transfer that has none.
//
// Lock: one small mutex of its own, never held while calling out except for
// the abort that Cancel hands in (which must not call back into the book).
// Lives on: the frame's thread (Accept, Forget, Cancel, Pending), the DTM
// worker (TakeUp, Finish, Forget), any thread for the reads.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"

#include <functional>
#include <set>
#include <vector>

class CTransferBook
{
public:
    // The queue took a transfer of that id.
    void Accept(const _bstr_t& invokeId);
    // A transfer ended before the worker took it up.
    void Forget(const _bstr_t& invokeId);
    // The worker takes up a transfer: false when it was cancelled while it
    // waited (it never starts); else it runs, and `started` is called under
    // the lock (the service learns its invoke id before any cancel can reach it).
    bool TakeUp(const _bstr_t& invokeId, bool upload, const std::function<void()>& started = {});
    // The running transfer has ended.
    void Finish();
    // A cancel by invoke id: `abortRunning(upload)` for the running one, or
    // the waiting one marked; true when one of that id was pending.
    bool Cancel(const _bstr_t& invokeId, const std::function<void(bool upload)>& abortRunning);
    // Whether a transfer of that (non-empty) id is accepted and not ended.
    bool IsPending(const _bstr_t& invokeId) const;
    // The invoke ids pending: the running one first, then those waiting.
    std::vector<_bstr_t> Pending() const;

private:
    mutable Threading::CMutex m_lock;
    _bstr_t m_running KR70_GUARDED_BY(m_lock){u""};
    bool m_runningUpload KR70_GUARDED_BY(m_lock) = false;
    bool m_isRunning KR70_GUARDED_BY(m_lock) = false;
    std::multiset<_bstr_t> m_waiting KR70_GUARDED_BY(m_lock);
    std::multiset<_bstr_t> m_cancelled KR70_GUARDED_BY(m_lock);
};
