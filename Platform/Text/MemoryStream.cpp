// The memory stream of CreateStreamOnHGlobal and the fault-injecting stream
// of CreateFaultyStream (Platform/ObjIdl.h).
#include "Platform/Mutex.h"
#include "Platform/ObjIdl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace
{
constexpr ULONGLONG kMaxStreamSize = 0x80000000ull; // 2 GiB, the limit of a global memory block here

// Bytes shared by a stream and its clones.
struct SharedBytes
{
    Threading::CMutex mutex;
    std::vector<BYTE> bytes KR70_GUARDED_BY(mutex);
};

// Reference counting and QueryInterface of the two stream classes.
class StreamBase : public IStream
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == uuidof<IUnknown>() || riid == uuidof<ISequentialStream>() || riid == uuidof<IStream>())
        {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Virtual because Release deletes through this base, and FaultyStream must still give up its
    // inner stream then; protected so that outside code has to go through Release.
    virtual ~StreamBase() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

// A view on a SharedBytes block with its own position. Clones share the block, so a write through
// one shows up in the others, while moving one leaves the others' positions alone. The position
// may lie past the end; reads there succeed with a count of 0, and a write fills the gap with
// zeros.
class MemoryStream final : public StreamBase
{
public:
    explicit MemoryStream(std::shared_ptr<SharedBytes> shared, ULONGLONG position = 0)
        : m_shared(std::move(shared)), m_position(position)
    {
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        SharedBytes& shared = *m_shared;
        Threading::CMutexLock lock(shared.mutex);
        ULONG n = 0;
        // The test comes first because the subtraction is unsigned and would wrap with a position
        // past the end. With 10 bytes, position 8 and cb 5, n is 2.
        if (m_position < shared.bytes.size())
            n = static_cast<ULONG>(std::min<ULONGLONG>(cb, shared.bytes.size() - m_position));
        if (n)
            std::memcpy(pv, shared.bytes.data() + m_position, n);
        m_position += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        SharedBytes& shared = *m_shared;
        Threading::CMutexLock lock(shared.mutex);
        // Cannot wrap: Seek keeps the position below 2^63 and cb has 32 bits.
        const ULONGLONG end = m_position + cb;
        if (end > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        try
        {
            // Grows the block when needed, with zeros between the old end and the position. With 4
            // bytes and position 6, writing 2 bytes gives a size of 8 with bytes 4 and 5 zero. If
            // resize throws, position and content are unchanged.
            if (end > shared.bytes.size())
                shared.bytes.resize(static_cast<std::size_t>(end), 0);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        if (cb)
            std::memcpy(shared.bytes.data() + m_position, pv, cb);
        m_position = end;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        SharedBytes& shared = *m_shared;
        Threading::CMutexLock lock(shared.mutex);
        LONGLONG base;
        switch (origin)
        {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_position); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(shared.bytes.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target;
        // The sum is checked because both operands are signed 64-bit values. With position 10, a
        // move of -11 gives -1 and fails, leaving the position alone, while a move past the end is
        // accepted and allocates nothing.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(target);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }

    // Leaves the position alone, even when shrinking puts it past the new end. Added bytes are
    // zero.
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if (size.QuadPart > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        SharedBytes& shared = *m_shared;
        Threading::CMutexLock lock(shared.mutex);
        try
        {
            shared.bytes.resize(static_cast<std::size_t>(size.QuadPart), 0);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Works in two steps: the bytes are first copied out under the lock, then written to the
    // target without it. The position moves by the bytes read, whatever the target's Write
    // reports.
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        if (pcbRead)
            pcbRead->QuadPart = 0;
        if (pcbWritten)
            pcbWritten->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        std::vector<BYTE> chunk;
        {
            SharedBytes& shared = *m_shared;
            Threading::CMutexLock lock(shared.mutex);
            ULONGLONG n = 0;
            if (m_position < shared.bytes.size())
                n = std::min<ULONGLONG>(cb.QuadPart, shared.bytes.size() - m_position);
            try
            {
                chunk.assign(shared.bytes.begin() + static_cast<std::ptrdiff_t>(m_position),
                             shared.bytes.begin() + static_cast<std::ptrdiff_t>(m_position + n));
            }
            catch (const std::bad_alloc&)
            {
                return E_OUTOFMEMORY;
            }
            m_position += n;
        }
        if (pcbRead)
            pcbRead->QuadPart = chunk.size();
        ULONG written = 0;
        // The lock has been released by now, because the target may be this stream or a clone of
        // it, whose Write takes the same mutex. The size fits a ULONG because the block stays
        // within 2 GiB.
        const HRESULT hr = target->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &written);
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return hr;
    }

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        // Leaves pwcsName null as well, so the caller gets no name to free, whatever the flag asks
        // for.
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->grfMode = STGM_READWRITE;
        SharedBytes& shared = *m_shared;
        Threading::CMutexLock lock(shared.mutex);
        stat->cbSize.QuadPart = shared.bytes.size();
        return S_OK;
    }

    HRESULT Clone(IStream** ppstm) override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        // The position is read under the lock. The new stream then holds the block through its own
        // shared_ptr, so it stays usable after this one is released.
        ULONGLONG position;
        {
            SharedBytes& shared = *m_shared;
            Threading::CMutexLock lock(shared.mutex);
            position = m_position;
        }
        *ppstm = new (std::nothrow) MemoryStream(m_shared, position);
        return *ppstm ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::shared_ptr<SharedBytes> m_shared;
    ULONGLONG m_position; // guarded by m_shared->mutex
};

// Forwards to a memory stream except where the plan says otherwise.
class FaultyStream final : public StreamBase
{
public:
    // Takes over the caller's reference to `inner` and keeps its own copy of the plan, so the
    // caller's plan may go away.
    FaultyStream(const FaultPlan& plan, IStream* inner) : m_plan(plan), m_inner(inner) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // A fault still moves up to bytesTransferred real bytes, so data and position advance as
        // in a partial transfer, and then the planned result is returned in place of the inner
        // one. A fault of 3 bytes on a 10-byte read delivers 3 and reports 3, if that many are
        // left.
        if (const StreamFault* fault = Next(StreamOperation::Read))
        {
            ULONG moved = 0;
            m_inner->Read(pv, std::min(cb, fault->bytesTransferred), &moved);
            if (pcbRead)
                *pcbRead = moved;
            return fault->result;
        }
        return m_inner->Read(pv, cb, pcbRead);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (const StreamFault* fault = Next(StreamOperation::Write))
        {
            ULONG moved = 0;
            m_inner->Write(pv, std::min(cb, fault->bytesTransferred), &moved);
            if (pcbWritten)
                *pcbWritten = moved;
            return fault->result;
        }
        return m_inner->Write(pv, cb, pcbWritten);
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        if (const StreamFault* fault = Next(StreamOperation::Seek))
            return fault->result;
        return m_inner->Seek(move, origin, newPosition);
    }
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if (const StreamFault* fault = Next(StreamOperation::SetSize))
            return fault->result;
        return m_inner->SetSize(size);
    }
    // Not counted and not subject to faults: the inner stream does the copying without passing
    // through Read here. A faulty target still sees the Write.
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        return m_inner->CopyTo(target, cb, pcbRead, pcbWritten);
    }
    HRESULT Commit(DWORD flags) override { return m_inner->Commit(flags); }
    HRESULT Revert() override { return m_inner->Revert(); }
    HRESULT LockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override { return m_inner->LockRegion(o, cb, t); }
    HRESULT UnlockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override
    {
        return m_inner->UnlockRegion(o, cb, t);
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) override
    {
        if (const StreamFault* fault = Next(StreamOperation::Stat))
            return fault->result;
        return m_inner->Stat(stat, flags);
    }
    HRESULT Clone(IStream** ppstm) override { return m_inner->Clone(ppstm); } // the clone behaves

private:
    ~FaultyStream() override { m_inner->Release(); }

    // Counts the call and returns the fault that applies to it, if any.
    const StreamFault* Next(StreamOperation op)
    {
        Threading::CMutexLock lock(m_mutex);
        // Calls are numbered from 1, separately for each operation; calls that meet no fault count
        // too.
        const ULONG call = ++m_calls[static_cast<int>(op)];
        for (const StreamFault& f : m_plan.faults)
        {
            if (f.operation != op || call < f.firstCall)
                continue;
            // A callCount of 0 means from firstCall on without end. With firstCall 2 and callCount
            // 3, calls 2, 3 and 4 fail, as 4 - 2 is below 3 and 5 - 2 is not. The first matching
            // entry wins. The pointer stays valid after the lock is gone because m_plan is const
            // and lives as long as the stream.
            if (f.callCount == 0 || call - f.firstCall < f.callCount)
                return &f;
        }
        return nullptr;
    }

    const FaultPlan m_plan;
    IStream* m_inner;
    Threading::CMutex m_mutex;
    ULONG m_calls[5] KR70_GUARDED_BY(m_mutex) = {};
};

// Expects a non-null ppstm that already holds null, since a failure leaves it as it is.
HRESULT NewMemoryStream(IStream** ppstm, const std::vector<BYTE>* content) noexcept
{
    try
    {
        auto shared = std::make_shared<SharedBytes>();
        if (content)
        {
            Threading::CMutexLock lock(shared->mutex);
            shared->bytes = *content;
        }
        *ppstm = new MemoryStream(std::move(shared));
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}
} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) noexcept
{
    (void)fDeleteOnRelease;
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    if (hGlobal)
        return E_INVALIDARG; // existing blocks are not supported
    return NewMemoryStream(ppstm, nullptr);
}

HRESULT CreateFaultyStream(const FaultPlan& plan, IStream** ppstm)
{
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    if (plan.initialContent.size() > kMaxStreamSize)
        return E_INVALIDARG;
    IStream* inner = nullptr;
    const HRESULT hr = NewMemoryStream(&inner, &plan.initialContent);
    if (FAILED(hr))
        return hr;
    try
    {
        *ppstm = new FaultyStream(plan, inner);
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        // The FaultyStream was not built, so its destructor will not run and the inner reference
        // has to be released here. This also covers a failure while the plan is being copied.
        inner->Release();
        return E_OUTOFMEMORY;
    }
}
