// Data sets and other stream contents as bytes: a memory stream filled with
// given bytes, and everything a stream holds.
#pragma once

#include "Platform/ObjIdl.h"

#include <cstddef>
#include <string>

namespace testsupport
{

// A new memory stream holding the bytes, positioned at its start; the caller
// releases it. Null when no stream could be made or it took not all bytes.
IStream* NewMemoryStream(const void* data, std::size_t size);
inline IStream* NewMemoryStream(const std::string& bytes) { return NewMemoryStream(bytes.data(), bytes.size()); }

// Every byte of the stream from its start to its end (the position is left
// at the end of what was read).
std::string StreamContents(IStream* stream);

} // namespace testsupport
