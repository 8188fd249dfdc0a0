// The edit buffers of one parameter memory: the main buffer and, while an
// editing session is open, a working copy of it.
//
// Lives on: whichever thread edits the memory (the frame's thread for the
// controls' edits, the DTM worker for device reads and writes); the memory's
// implementation guards its buffers itself.
//
// Failure behaviour: none of the operations fails for a missing edit copy;
// other failures are the implementation's (std::exception or CBaseException).
#pragma once

class CBinaryBuffer;

class IParameterBufferAdministration
{
public:
    virtual ~IParameterBufferAdministration() = default;

    // Without an open edit copy: false, nothing happens. Otherwise marks the
    // memory modified when the copy differs from the main buffer (answer
    // true) and copies the edit copy into the main buffer.
    virtual bool CommitEdit() = 0;
    // Drops the open edit copy; nothing without one.
    virtual void RevertEdit() = 0;
    // True while an open edit copy differs from the main buffer.
    virtual bool IsEditModified() = 0;
    // Copies the buffer into the memory's current buffer (the edit copy when
    // one is open, else the main buffer).
    virtual void ImportBuffer(const CBinaryBuffer& buffer) = 0;
};
