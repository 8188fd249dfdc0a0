// The edit session of one parameter memory: a working copy of its main
// buffer into which user edits go until they are committed or reverted, the
// export and import of the current buffer, and the memory's modified flag.
//
// Lives on: whichever thread edits the memory; callers that replace whole
// buffers hold the registry lock (IVirtualMemory::ValuesLock).
//
// Failure behaviour: none of the operations fails for a missing working copy
// (they answer false or do nothing); buffer growth may throw std::bad_alloc.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <utility>
#include <vector>

class CBinaryBuffer;

// Values of parameters as bytes, by parameter id, in the order they were
// taken; a later entry of the same id wins over an earlier one.
using EditedValues = std::vector<std::pair<ULONG, std::vector<BYTE>>>;

// One parameter whose value in the main buffer a commit changed, with its
// value before and after as the user reads them.
struct CommittedChange
{
    _bstr_t name;
    _bstr_t oldValue;
    _bstr_t newValue;
};

class IParameterBufferAdministration
{
public:
    virtual ~IParameterBufferAdministration() = default;

    // Opens (or reopens) the session: the working copy becomes a copy of the main buffer.
    virtual void BeginEdit() = 0;
    // Without a working copy false; otherwise a fresh copy of the main buffer
    // replaces the edits (the session stays open) and true.
    virtual bool RevertEdit() = 0;
    // Takes the whole working copy into the main buffer: for the data set's
    // load, an upload's values and the online memory's refresh, never for
    // user edits (those go through CommitValues). Without a working copy or
    // main buffer false. Otherwise the main buffer becomes a copy of the
    // working copy; true (and the memory modified) when they differed. The
    // session stays open.
    virtual bool CommitWholeWorkingCopy() = 0;
    // The working copy differs from the main buffer (also true when neither exists).
    virtual bool IsEditModified() = 0;
    // The target becomes a copy of the current buffer.
    virtual void ExportBuffer(CBinaryBuffer& target) = 0;
    // The current buffer becomes a copy of the source; no notification.
    virtual void ImportBuffer(const CBinaryBuffer& source) = 0;
    virtual bool IsModified() = 0;
    virtual void ResetModified() = 0;

    // ---- Edits as values (the offline working copy) ----
    // The working copy is the main buffer plus the values the user changed
    // since they were last taken. The user changed the parameter in the
    // working copy (the caller holds the lock under which it did).
    virtual void NoteEdited(ULONG id) = 0;
    // The noted parameters' values as the working copy holds them now; the
    // notes go (the values stay shown until the working copy is rebuilt).
    virtual EditedValues TakeEditedValues() = 0;
    // The notes go; the caller rebuilds the working copy.
    virtual void ForgetEditedValues() = 0;
    // The values go back into the working copy as the user's, noted again,
    // except where the user has typed a value of the parameter since.
    virtual void RestoreEdited(const EditedValues& values) = 0;
    // Writes exactly these values into the main buffer (and nothing else of
    // the working copy), then rebuilds the working copy from it with
    // `shown` and the noted values on top. Returns the parameters whose
    // main-buffer value changed, each once (old value before the commit,
    // new value after it); the memory counts as modified when any did.
    virtual std::vector<CommittedChange> CommitValues(const EditedValues& values, const EditedValues& shown) = 0;
    // The working copy becomes the main buffer with `shown` and the noted
    // values on top.
    virtual void RebuildWorkingCopy(const EditedValues& shown) = 0;
};
