// CGuardedText: one text of the frame relation that the frame's thread sets
// and other threads (the DTM worker, the controls' calls) read.
//
// Rules: a read answers a copy; a write swaps the text in and releases the
// old one after the lock is left, so no free runs under it.
// Lock: its own mutex, held only to copy or swap the text; nothing is called
// under it.
// Lives on: any thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"

class CGuardedText
{
public:
    CGuardedText() = default;
    explicit CGuardedText(const _bstr_t& initial) : m_text(initial) {}
    CGuardedText(const CGuardedText&) = delete;
    CGuardedText& operator=(const CGuardedText&) = delete;

    _bstr_t Get() const KR70_EXCLUDES(m_lock)
    {
        Threading::CMutexLock lock(m_lock);
        return m_text;
    }

    void Set(const _bstr_t& value) KR70_EXCLUDES(m_lock)
    {
        _bstr_t old;
        Threading::CMutexLock lock(m_lock);
        old = m_text; // released after the lock is left
        m_text = value;
    }

private:
    mutable Threading::CMutex m_lock;
    _bstr_t m_text KR70_GUARDED_BY(m_lock);
};
