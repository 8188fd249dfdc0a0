// The header of the DTM's data-set stream: a marker text that tells a data
// set with header from the oldest layout, the layout version and the number
// of object sections that follow the fixed part.
//
// Layout (little-endian), as written:
//   DWORD 72, the marker "786733B6-1A38-4008-8279-35199C31106C" in UTF-16LE
//   (a counted stream string), DWORD version (always 4 when written), DWORD
//   object count.
//
// Reading accepts a stream without header (the oldest layout, version 0):
// when the first counted string is not the marker, the stream is set back to
// where the marker was looked for, the version becomes 0 and the object count
// keeps its value. Any version number is accepted.
//
// Both stream operations use a CStreamWrapper of their own on the caller's
// stream, so they move the stream's position that the caller shares.
//
// Failure behaviour: CBaseException from the stream wrapper (528 without a
// stream, 522 for a failing stream call, 550 for a cut or unreadable counted
// string while writing); a marker that cannot be read is no failure.
//
// Lives on: the thread of one save or load; no lock.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/ObjIdl.h"
#include "Platform/WinTypes.h"

class CStorageHeader
{
public:
    static constexpr const WCHAR* kMarker = u"786733B6-1A38-4008-8279-35199C31106C";
    static constexpr DWORD kCurrentVersion = 4;

    // Version 4, object count 0.
    CStorageHeader();
    virtual ~CStorageHeader() = default;

    // Sets the version to 4 and writes marker, version and object count.
    void WriteToStream(IStream* stream);
    void ReadFromStream(IStream* stream);

    DWORD GetVersion() const { return m_version; }
    DWORD GetObjectCount() const { return m_objectCount; }
    void SetObjectCount(DWORD count) { m_objectCount = count; }

private:
    _bstr_t m_marker;
    DWORD m_version = kCurrentVersion;
    DWORD m_objectCount = 0;
};
