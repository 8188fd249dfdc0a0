/*
 * Writes and reads the header in front of a data set; reading probes for the marker and falls back
 * to the headerless layout by rewinding the stream.
 */
#include "Dtm/Core/StorageHeader.h"

#include "Framework/StreamWrapper.h"

#include <cstring>

namespace
{
// Every object's header holds the marker: one text for the process.
const _bstr_t& Marker()
{
    static const _bstr_t marker(CStorageHeader::kMarker);
    return marker;
}
} // namespace

CStorageHeader::CStorageHeader() : m_marker(Marker())
{
}

void CStorageHeader::WriteToStream(IStream* stream)
{
    CStreamWrapper wrapper(stream);
    // An earlier read may have left an older version here, such as 2, which would mislabel the
    // layout.
    m_version = kCurrentVersion;
    wrapper.WriteString(m_marker);
    wrapper.WriteDWORD(m_version);
    wrapper.WriteDWORD(m_objectCount);
}

void CStorageHeader::ReadFromStream(IStream* stream)
{
    CStreamWrapper wrapper(stream);
    wrapper.StoreSeekPointer();

    _bstr_t found(u"");
    try
    {
        found = wrapper.ReadString();
    }
    catch (...)
    {
        // No counted string at all: this is no header.
    }

    const unsigned length = m_marker.length();
    // Lengths are compared first, so memcmp never runs past a shorter text; equal lengths compare
    // 36 units, 72 bytes.
    const bool isMarker =
        found.length() == length &&
        std::memcmp(static_cast<const WCHAR*>(found), static_cast<const WCHAR*>(m_marker), length * sizeof(WCHAR)) == 0;
    if (isMarker)
    {
        m_version = wrapper.ReadDWORD();
        m_objectCount = wrapper.ReadDWORD();
        return;
    }
    m_version = 0;
    wrapper.RestoreSeekPointer();
}
