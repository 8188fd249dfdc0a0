// The edit session of one parameter memory: a working copy of its main
// buffer into which user edits go until they are committed or reverted, the
// export and import of the current buffer, and the memory's modified flag.
//
// Lives on: whichever thread edits the memory; callers that replace whole
// buffers hold the registry lock (IVirtualMemory::GetLock).
//
// Failure behaviour: none of the operations fails for a missing working copy
// (they answer false or do nothing); buffer growth may throw std::bad_alloc.
#pragma once

class CBinaryBuffer;

class IParameterBufferAdministration
{
public:
    virtual ~IParameterBufferAdministration() = default;

    // Opens (or reopens) the session: the working copy becomes a copy of the main buffer.
    virtual void BeginEdit() = 0;
    // Without a working copy false; otherwise a fresh copy of the main buffer
    // replaces the edits (the session stays open) and true.
    virtual bool RevertEdit() = 0;
    // Without a working copy or main buffer false. Otherwise the main buffer
    // becomes a copy of the working copy; true (and the memory modified) when
    // they differed. The session stays open.
    virtual bool CommitEdit() = 0;
    // The working copy differs from the main buffer (also true when neither exists).
    virtual bool IsEditModified() = 0;
    // The target becomes a copy of the current buffer.
    virtual void ExportBuffer(CBinaryBuffer& target) = 0;
    // The current buffer becomes a copy of the source; no notification.
    virtual void ImportBuffer(const CBinaryBuffer& source) = 0;
    virtual bool IsModified() = 0;
    virtual void ResetModified() = 0;
};
