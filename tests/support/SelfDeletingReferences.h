// The reference count of a test object that deletes itself at its last
// release. The object's own AddRef and Release (one pair per object, however
// many interfaces it serves) forward to it:
//
//     ULONG AddRef() override { return m_refs.Add(); }
//     ULONG Release() override { return m_refs.Release([this] { delete this; }); }
//
// (the object deletes itself, so that its destructor may stay private)
//
// Any thread; the count is atomic. A fresh object holds one reference, its
// maker's.
#pragma once

#include "Platform/WinTypes.h"

#include <atomic>

class CSelfDeletingReferences
{
public:
    explicit CSelfDeletingReferences(ULONG initial = 1) : m_count(initial) {}
    CSelfDeletingReferences(const CSelfDeletingReferences&) = delete;
    CSelfDeletingReferences& operator=(const CSelfDeletingReferences&) = delete;

    ULONG Add() { return ++m_count; }
    // Calls `deleteSelf` when this was the last reference; the count left.
    template <class TDelete>
    ULONG Release(TDelete deleteSelf)
    {
        const ULONG left = --m_count;
        if (left == 0)
            deleteSelf();
        return left;
    }
    ULONG Count() const { return m_count.load(); }

private:
    std::atomic<ULONG> m_count;
};
