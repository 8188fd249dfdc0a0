/*
 * Turns bytes into a COM memory stream and a stream back into bytes, moving the position
 * explicitly each time.
 */
#include "support/MemoryStreams.h"

namespace testsupport
{

IStream* NewMemoryStream(const void* data, std::size_t size)
{
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || stream == nullptr)
        return nullptr;
    ULONG written = 0;
    // A size beyond ULONG is cut by the cast, so the written count differs from it and the result
    // is null.
    if (size != 0 && (FAILED(stream->Write(data, static_cast<ULONG>(size), &written)) || written != size))
    {
        stream->Release();
        return nullptr;
    }
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

std::string StreamContents(IStream* stream)
{
    LARGE_INTEGER start{};
    ULARGE_INTEGER end{};
    stream->Seek(start, STREAM_SEEK_END, &end);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string bytes(static_cast<std::size_t>(end.QuadPart), '\0');
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    // Drops the zero padding left when fewer bytes were read.
    bytes.resize(read);
    return bytes;
}

} // namespace testsupport
