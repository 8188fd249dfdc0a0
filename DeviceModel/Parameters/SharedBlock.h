// CSharedBlock and CSharedRef: a block of what describes a parameter (its
// texts, its numeric options, its list of enumeration entries), built once
// and read by every memory that holds the same parameter, with an atomic
// count of the references to it.
//
// Rules: a block is changed only through the one reference that holds it
// alone (Alone); a parameter whose block is shared copies it first, so a
// change never reaches another parameter. A reference is one pointer: each
// DTM object holds every parameter twice.
//
// Lives on: a reference on the thread of its parameter; the count may be
// raised and lowered on any thread, and a block nobody changes is read on any.
#pragma once

#include "Platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

class CSharedBlock
{
public:
    CSharedBlock() = default;
    // A copy is a new block with no references of its own.
    CSharedBlock(const CSharedBlock&) noexcept {}
    CSharedBlock& operator=(const CSharedBlock&) = delete;

protected:
    ~CSharedBlock() = default;

private:
    template <class T> friend class CSharedRef;
    mutable std::atomic<ULONG> m_refs{0};
};

// A counted reference to a block of type T (derived from CSharedBlock); null: none.
template <class T> class CSharedRef
{
public:
    CSharedRef() noexcept = default;
    CSharedRef(std::nullptr_t) noexcept {}
    // Takes a new block (made with new) into the reference.
    explicit CSharedRef(T* block) noexcept : m_pBlock(block) { AddRef(); }
    CSharedRef(const CSharedRef& other) noexcept : m_pBlock(other.m_pBlock) { AddRef(); }
    CSharedRef(CSharedRef&& other) noexcept : m_pBlock(other.m_pBlock) { other.m_pBlock = nullptr; }
    CSharedRef& operator=(CSharedRef other) noexcept
    {
        std::swap(m_pBlock, other.m_pBlock);
        return *this;
    }
    ~CSharedRef() { Release(); }

    const T* get() const noexcept { return m_pBlock; }
    const T& operator*() const noexcept { return *m_pBlock; }
    const T* operator->() const noexcept { return m_pBlock; }
    explicit operator bool() const noexcept { return m_pBlock != nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return m_pBlock == nullptr; }

    // The block to change, when this reference is its only one (no other
    // reference can appear meanwhile: they are all copies of this one);
    // null otherwise.
    T* Alone() noexcept
    {
        return m_pBlock != nullptr && m_pBlock->m_refs.load(std::memory_order_acquire) == 1 ? m_pBlock : nullptr;
    }

    void reset() noexcept { Release(); }

private:
    void AddRef() const noexcept
    {
        if (m_pBlock != nullptr)
            m_pBlock->m_refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept
    {
        if (m_pBlock != nullptr && m_pBlock->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_pBlock;
        m_pBlock = nullptr;
    }

    T* m_pBlock = nullptr;
};

// A new block in a reference, made from `arguments`.
template <class T, class... Args> CSharedRef<T> MakeSharedBlock(Args&&... arguments)
{
    return CSharedRef<T>(new T(std::forward<Args>(arguments)...));
}

// A block built to its end, from now on shared.
template <class T> CSharedRef<T> ShareBlock(std::unique_ptr<T> block) noexcept
{
    return CSharedRef<T>(block.release());
}
