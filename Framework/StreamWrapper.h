// The persistence code's view of a COM stream: 32-bit values, counted
// strings and VARIANT values in and out, a saved seek position, a factory for
// memory streams and the position check made before a data set is read.
//
// Variant record (the layout of the repository block's values, little-endian):
// a 2-byte VARTYPE, then by type: 1, 2, 4 or 8 bytes for the fixed-size
// numbers; a text record (DWORD byte count c = text bytes + 2, 0 for a null
// text, then the UTF-16LE text and a 2-byte zero) for VT_BSTR and, holding the
// value converted to text, for every other type; a 16-byte class id for
// VT_UNKNOWN and VT_DISPATCH.
//
// Object values: a data set comes from outside (the frame's project file), and
// loading an object from it would create whatever registered class the stored
// class id names. Only null objects are therefore stored (16 zero bytes) and
// read back; any other object value is refused with error 522, on saving and
// on loading alike.
//
// Lives on: one save or one load on one thread; nothing here locks.
//
// Failure behaviour: CBaseException 528 without a stream, 522 for a stream
// call that does not answer S_OK, a short read of a value, a refused object,
// a text record whose count the stream does not hold, or a value that cannot
// be converted (description: the HRESULT in signed decimal); 534 from
// CreateMemoryStream. ReadString and WriteString pass the counted-string
// errors of CStringUtilities through unchanged.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/ObjIdl.h"
#include "Platform/OleAuto.h"
#include "Platform/WinTypes.h"

class CStreamWrapper
{
public:
    explicit CStreamWrapper(IStream* pStream);
    virtual ~CStreamWrapper();

    CStreamWrapper(const CStreamWrapper&) = delete;
    CStreamWrapper& operator=(const CStreamWrapper&) = delete;

    // Saved seek position = the current position.
    void StoreSeekPointer();
    // Moves back to the saved seek position.
    void RestoreSeekPointer();

    // 4 bytes, little-endian; bytes the stream does not deliver read as 0.
    DWORD ReadDWORD();
    void WriteDWORD(DWORD value);

    // One counted stream string.
    _bstr_t ReadString();
    void WriteString(const _bstr_t& text);

    // One variant record.
    void WriteVariant(const VARIANT& value);
    _variant_t ReadVariant();

    // A new growable stream in memory.
    static IStream* CreateMemoryStream();

    // Checks the position at which a data set is about to be read: warns when
    // it is not 0, and rewinds a stream that stands at its end.
    void FindInitialReadPosition();

    ULONGLONG GetSavedSeekPosition() const { return m_savedSeekPosition; }

private:
    IStream* m_pStream;
    ULONGLONG m_savedSeekPosition = 0;
};
