// Streams and stream persistence: ISequentialStream, IStream, IPersist,
// IPersistStream, IPersistStreamInit, and the memory stream.
#pragma once

#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

#include <vector>

using HGLOBAL = void*;

enum STREAM_SEEK : DWORD
{
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

enum STATFLAG : DWORD
{
    STATFLAG_DEFAULT = 0,
    STATFLAG_NONAME = 1,
};

enum STGTY : DWORD
{
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4,
};

inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;

struct STATSTG
{
    LPOLESTR pwcsName; // CoTaskMemAlloc'ed, or null (STATFLAG_NONAME, or a stream without a name)
    DWORD type;        // STGTY_*
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown
{
    // Reads up to cb bytes; *pcbRead (optional) receives the count. Reading at
    // the end is S_OK with a count of 0.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

protected:
    ~ISequentialStream() = default;
};
KR70_INTERFACE_ID(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D")

struct IStream : ISequentialStream
{
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;

protected:
    ~IStream() = default;
};
KR70_INTERFACE_ID(IStream, "0000000C-0000-0000-C000-000000000046")

struct IPersist : IUnknown
{
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;

protected:
    ~IPersist() = default;
};
KR70_INTERFACE_ID(IPersist, "0000010C-0000-0000-C000-000000000046")

struct IPersistStream : IPersist
{
    virtual HRESULT IsDirty() = 0; // S_OK dirty, S_FALSE clean
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;

protected:
    ~IPersistStream() = default;
};
KR70_INTERFACE_ID(IPersistStream, "00000109-0000-0000-C000-000000000046")

struct IPersistStreamInit : IPersist
{
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};
KR70_INTERFACE_ID(IPersistStreamInit, "7FD52380-4E07-101B-AE2D-08002B2EC713")

// A growable stream in memory, positioned at 0. Only a new block is
// supported: hGlobal must be null (else E_INVALIDARG); the memory always
// belongs to the stream, whatever fDeleteOnRelease says. Thread-safe: calls
// on one stream (and its clones, which share the memory) are serialised.
// Seeking before 0 is STG_E_INVALIDFUNCTION; seeking past the end is allowed
// and a later write fills the gap with zeros. Growth beyond 2 GiB answers
// STG_E_MEDIUMFULL.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) noexcept;

// ---- For tests only ---------------------------------------------------------------------------------
// A memory stream that misbehaves on plan, to test the callers' handling of
// stream failures. Calls of each operation are counted from 1 (Read, Write,
// Seek, SetSize and Stat each have their own count). A fault applies to the
// calls `firstCall` to `firstCall + callCount - 1` of its operation
// (callCount 0: every call from firstCall on). A faulty Read or Write moves
// at most `bytesTransferred` bytes (fewer when fewer are asked for or there),
// reports that count and returns `result`, which may be S_OK (a short
// transfer) or S_FALSE. A faulty Seek, SetSize or Stat does nothing and
// returns `result`. The first matching fault in the list applies.
enum class StreamOperation
{
    Read,
    Write,
    Seek,
    SetSize,
    Stat,
};

struct StreamFault
{
    StreamOperation operation = StreamOperation::Read;
    ULONG firstCall = 1;
    ULONG callCount = 1;
    HRESULT result = E_FAIL;
    ULONG bytesTransferred = 0;
};

struct FaultPlan
{
    std::vector<StreamFault> faults;
    std::vector<BYTE> initialContent; // the stream starts with these bytes, positioned at 0
};

HRESULT CreateFaultyStream(const FaultPlan& plan, IStream** ppstm);
