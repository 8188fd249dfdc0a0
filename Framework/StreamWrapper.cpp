/*
 * Reads and writes numbers, strings and VARIANT values on a COM stream and turns failed stream
 * calls into CBaseException. The helpers in the unnamed namespace work with HRESULTs and define
 * the variant record: a two-byte type, then raw bytes, a class id or a counted text, depending on
 * that type. WriteVariantRecord and ReadVariantRecord must choose the same layout for a type, or
 * everything after the record is read out of step. The class adds the stream reference, the null
 * check and one saved seek position, which StoreSeekPointer and FindInitialReadPosition both set.
 */
#include "Framework/StreamWrapper.h"

#include "Framework/BaseException.h"
#include "Framework/Logger.h"

#include "Common/StringUtilities.h"

#include "Platform/WideText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the stream formats are written from little-endian memory");

namespace
{
constexpr ULONG kTextChunk = 64 * 1024; // text records are read at most this much at a time
constexpr ULONG kClassIdBytes = 16;

// Why an object value is refused (see the header): stored class ids are never
// instantiated.
constexpr HRESULT kObjectValueRefused = E_ACCESSDENIED;

_bstr_t HresultText(HRESULT hr)
{
    // The code is printed as a signed decimal: E_FAIL (0x80004005) becomes "-2147467259", 11
    // characters, which fits the buffer with its terminator.
    WCHAR buffer[16] = {};
    swprintf_s(buffer, u"%ld", static_cast<LONG>(hr));
    return _bstr_t(buffer);
}

// The line comes from the caller, so the location names the failing call and not this helper.
[[noreturn]] void ThrowStreamError(const WCHAR* method, int line, HRESULT hr)
{
    throw CBaseException(FormatLocation(method, __FILE__, line), ErrorStream, HresultText(hr));
}

// ---- Variant records ---------------------------------------------------------------------------

// Bytes of the fixed-size types, 0 for the others.
ULONG FixedSize(VARTYPE vt)
{
    // The result also selects the record layout: 0 sends a type to the object or text form. Moving
    // a type in or out of this list changes how its stored records are read.
    switch (vt)
    {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

HRESULT WriteAll(IStream* pStream, const void* pData, ULONG count)
{
    ULONG written = 0;
    const HRESULT hr = pStream->Write(pData, count, &written);
    if (FAILED(hr))
        return hr;
    // A successful but short write becomes a failure, and a full write gives exactly S_OK, so
    // callers may test for either FAILED or != S_OK.
    return written == count ? S_OK : STG_E_MEDIUMFULL;
}

// A short read (S_FALSE, or fewer bytes than asked) is a failure: a value cut
// off by the end of the stream must not load as zeros.
HRESULT ReadAll(IStream* pStream, void* pData, ULONG count)
{
    ULONG got = 0;
    const HRESULT hr = pStream->Read(pData, count, &got);
    if (FAILED(hr))
        return hr;
    return (hr == S_OK && got == count) ? S_OK : E_FAIL;
}

HRESULT WriteTextRecord(IStream* pStream, BSTR text)
{
    // A null text is a count of 0 with nothing after it, while an empty one has count 2 for its
    // terminator, so the two stay distinct when read back.
    if (text == nullptr)
    {
        const DWORD zero = 0;
        return WriteAll(pStream, &zero, sizeof zero);
    }
    // The count is in bytes: "AB" gives 4 + 2 = 6. A BSTR has a terminator in memory after its
    // text, so the write below can take it along.
    const DWORD count = SysStringByteLen(text) + sizeof(OLECHAR); // with the terminator
    HRESULT hr = WriteAll(pStream, &count, sizeof count);
    if (SUCCEEDED(hr))
        hr = WriteAll(pStream, text, count);
    return hr;
}

HRESULT WriteVariantRecord(IStream* pStream, const VARIANT& value)
{
    if (pStream == nullptr)
        return E_INVALIDARG;
    const VARTYPE vt = value.vt;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH)
    {
        // punkVal and pdispVal share the same storage in the union, so this one test covers both
        // types.
        if (value.punkVal != nullptr)
            return kObjectValueRefused;
        // A null object is stored as its type and 16 zero bytes, the only class id that
        // ReadVariantRecord accepts.
        const BYTE nullClassId[kClassIdBytes] = {};
        HRESULT hr = WriteAll(pStream, &vt, sizeof vt);
        if (SUCCEEDED(hr))
            hr = WriteAll(pStream, nullClassId, sizeof nullClassId);
        return hr;
    }
    if (const ULONG size = FixedSize(vt); size != 0)
    {
        HRESULT hr = WriteAll(pStream, &vt, sizeof vt);
        // The value members of the union start at the same address, so on a little-endian machine
        // the first `size` bytes are the value; a VT_I2 record takes 2 + 2 = 4 bytes.
        if (SUCCEEDED(hr))
            hr = WriteAll(pStream, &value.llVal, size); // the value's first bytes
        return hr;
    }
    if (vt == VT_BSTR)
    {
        HRESULT hr = WriteAll(pStream, &vt, sizeof vt);
        if (SUCCEEDED(hr))
            hr = WriteTextRecord(pStream, value.bstrVal);
        return hr;
    }
    // Other types are stored as text under their own type. The conversion comes before the first
    // write, so a value that has no text form leaves the stream as it was.
    VARIANT text;
    VariantInit(&text);
    HRESULT hr = VariantChangeType(&text, &value, VARIANT_NOVALUEPROP, VT_BSTR);
    if (FAILED(hr))
        return hr;
    hr = WriteAll(pStream, &vt, sizeof vt);
    if (SUCCEEDED(hr))
        hr = WriteTextRecord(pStream, text.bstrVal);
    // Reached after a failed write too, so the converted text is freed either way.
    VariantClear(&text);
    return hr;
}

// Moves back by `distance` bytes from the current position.
void SeekBack(IStream* pStream, LONGLONG distance)
{
    LARGE_INTEGER move{};
    move.QuadPart = -distance;
    pStream->Seek(move, STREAM_SEEK_CUR, nullptr);
}

// Reads the text record that follows a type; on failure the stream is moved
// back to the start of the record's type.
HRESULT ReadTextRecord(IStream* pStream, BSTR* pText)
{
    *pText = nullptr;
    DWORD count = 0;
    HRESULT hr = ReadAll(pStream, &count, sizeof count);
    if (FAILED(hr))
        return hr;
    if (count == 0)
        return S_OK; // a null text
    // The count comes from outside: it is trusted only as far as the stream
    // really delivers bytes, so a forged count allocates nothing big.
    std::vector<BYTE> bytes;
    ULONG consumed = 0;
    // A count of 1 cannot hold even the terminator; the loop is then skipped and the subtraction
    // of the terminator's size below is not reached.
    hr = count < sizeof(OLECHAR) ? E_OUTOFMEMORY : S_OK;
    while (SUCCEEDED(hr) && consumed < count)
    {
        // The buffer grows only as pieces are asked for: a count of 150000 is read as 65536, 65536
        // and 18928 bytes.
        const ULONG piece = std::min(kTextChunk, count - consumed);
        bytes.resize(static_cast<std::size_t>(consumed) + piece);
        ULONG got = 0;
        hr = pStream->Read(bytes.data() + consumed, piece, &got);
        // Added before the result is checked, so that the seek back covers a partial piece as
        // well. If 4 of 6 bytes arrive, it goes back 4 + 4 + 2 = 10 bytes, to the type.
        consumed += got;
        if (SUCCEEDED(hr) && (hr != S_OK || got != piece))
            hr = E_FAIL;
    }
    // The stored terminator is left out of the length, because SysAllocStringByteLen appends its
    // own.
    if (SUCCEEDED(hr))
    {
        *pText = SysAllocStringByteLen(reinterpret_cast<const char*>(bytes.data()), count - sizeof(OLECHAR));
        if (*pText == nullptr)
            hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        SeekBack(pStream, static_cast<LONGLONG>(consumed) + sizeof count + sizeof(VARTYPE));
    return hr;
}

HRESULT ReadVariantRecord(IStream* pStream, VARIANT* pValue)
{
    if (pStream == nullptr)
        return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    HRESULT hr = ReadAll(pStream, &vt, sizeof vt);
    if (FAILED(hr))
        return hr;

    if (vt == VT_UNKNOWN || vt == VT_DISPATCH)
    {
        BYTE classId[kClassIdBytes] = {};
        hr = ReadAll(pStream, classId, sizeof classId);
        if (FAILED(hr))
            return hr;
        // Refused on the id alone, before `pValue` is touched and without creating an object.
        if (std::any_of(std::begin(classId), std::end(classId), [](BYTE b) { return b != 0; }))
            return kObjectValueRefused;
        pValue->vt = vt;
        pValue->punkVal = nullptr;
        return S_OK;
    }
    if (const ULONG size = FixedSize(vt); size != 0)
    {
        // Read into a local first, so a failed read leaves `pValue` unchanged.
        LONGLONG data = 0;
        hr = ReadAll(pStream, &data, size);
        if (FAILED(hr))
            return hr;
        pValue->vt = vt;
        // Clears the bytes beyond a value shorter than eight bytes.
        pValue->llVal = 0;
        std::memcpy(&pValue->llVal, &data, size);
        return S_OK;
    }

    BSTR text = nullptr;
    hr = ReadTextRecord(pStream, &text);
    if (FAILED(hr))
        return hr;
    VARIANT textValue;
    VariantInit(&textValue);
    textValue.vt = VT_BSTR;
    textValue.bstrVal = text;
    // textValue owns the text here. For VT_BSTR the ownership passes to the caller by plain
    // assignment, so it must not be cleared; otherwise it is freed after the conversion.
    if (vt == VT_BSTR)
    {
        *pValue = textValue;
        return S_OK;
    }
    // VariantChangeType clears its target before storing, so `pValue` must come in initialised, as
    // ReadVariant does.
    hr = VariantChangeType(pValue, &textValue, 0, vt);
    VariantClear(&textValue);
    return hr;
}

} // namespace

// Holds a reference of its own, so the caller may release its pointer. A null stream is accepted
// here; the variant methods then fail with E_INVALIDARG as a stream error, the other stream
// operations with ErrorClassNotInitialized.
CStreamWrapper::CStreamWrapper(IStream* pStream) : m_pStream(pStream)
{
    if (m_pStream != nullptr)
        m_pStream->AddRef();
}

CStreamWrapper::~CStreamWrapper()
{
    if (m_pStream != nullptr)
        m_pStream->Release();
}

void CStreamWrapper::StoreSeekPointer()
{
    if (m_pStream == nullptr)
        throw CBaseException(FormatLocation(u"CStreamWrapper::StoreSeekPointer", __FILE__, __LINE__),
                             ErrorClassNotInitialized, _bstr_t(u""));
    // Moving by 0 from the current position only reports where the stream stands.
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    const HRESULT hr = m_pStream->Seek(zero, STREAM_SEEK_CUR, &position);
    if (hr != S_OK)
        ThrowStreamError(u"CStreamWrapper::StoreSeekPointer", __LINE__, hr);
    m_savedSeekPosition = position.QuadPart;
}

// Goes to the last saved position, which a FindInitialReadPosition call in between may have
// replaced.
void CStreamWrapper::RestoreSeekPointer()
{
    if (m_pStream == nullptr)
        throw CBaseException(FormatLocation(u"CStreamWrapper::RestoreSeekPointer", __FILE__, __LINE__),
                             ErrorClassNotInitialized, _bstr_t(u""));
    LARGE_INTEGER target{};
    target.QuadPart = static_cast<LONGLONG>(m_savedSeekPosition);
    const HRESULT hr = m_pStream->Seek(target, STREAM_SEEK_SET, nullptr);
    if (hr != S_OK)
        ThrowStreamError(u"CStreamWrapper::RestoreSeekPointer", __LINE__, hr);
}

DWORD CStreamWrapper::ReadDWORD()
{
    if (m_pStream == nullptr)
        throw CBaseException(FormatLocation(u"CStreamWrapper::ReadDWORD", __FILE__, __LINE__), ErrorClassNotInitialized,
                             _bstr_t(u""));
    DWORD value = 0;
    const HRESULT hr = m_pStream->Read(&value, sizeof value, nullptr);
    // Testing against S_OK instead of FAILED also rejects S_FALSE, a success code that can mean a
    // short read.
    if (hr != S_OK)
        ThrowStreamError(u"CStreamWrapper::ReadDWORD", __LINE__, hr);
    return value;
}

void CStreamWrapper::WriteDWORD(DWORD value)
{
    if (m_pStream == nullptr)
        throw CBaseException(FormatLocation(u"CStreamWrapper::WriteDWORD", __FILE__, __LINE__),
                             ErrorClassNotInitialized, _bstr_t(u""));
    const HRESULT hr = WriteAll(m_pStream, &value, sizeof value);
    if (hr != S_OK)
        ThrowStreamError(u"CStreamWrapper::WriteDWORD", __LINE__, hr);
}

_bstr_t CStreamWrapper::ReadString()
{
    if (m_pStream == nullptr)
        throw CBaseException(FormatLocation(u"CStreamWrapper::ReadString", __FILE__, __LINE__),
                             ErrorClassNotInitialized, _bstr_t(u""));
    // Strings use the CStringUtilities format, not the text record of a variant.
    return CStringUtilities::ReadFromStream(m_pStream);
}

void CStreamWrapper::WriteString(const _bstr_t& text)
{
    if (m_pStream == nullptr)
        throw CBaseException(FormatLocation(u"CStreamWrapper::WriteString", __FILE__, __LINE__),
                             ErrorClassNotInitialized, _bstr_t(u""));
    CStringUtilities::WriteToStream(text, m_pStream);
}

void CStreamWrapper::WriteVariant(const VARIANT& value)
{
    const HRESULT hr = WriteVariantRecord(m_pStream, value);
    if (FAILED(hr))
        ThrowStreamError(u"CStreamWrapper::WriteVariant", __LINE__, hr);
}

_variant_t CStreamWrapper::ReadVariant()
{
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = ReadVariantRecord(m_pStream, &value);
    if (FAILED(hr))
        ThrowStreamError(u"CStreamWrapper::ReadVariant", __LINE__, hr);
    // `false` attaches the value instead of copying it, so the result takes over its text and
    // frees it.
    return _variant_t(value, false);
}

// The caller owns the returned reference and must release it; TRUE lets the stream free its memory
// on the last release. A CStreamWrapper built on it adds a second reference.
IStream* CStreamWrapper::CreateMemoryStream()
{
    IStream* pStream = nullptr;
    const HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &pStream);
    if (FAILED(hr) || pStream == nullptr)
        throw CBaseException(FormatLocation(u"CStreamWrapper::CreateMemoryStream", __FILE__, __LINE__),
                             ErrorComObjectNotCreated, _bstr_t(u"IStream"));
    return pStream;
}

// Decides where reading begins: a position at the very end goes back to 0, another one is kept. In
// a 100-byte stream, 100 becomes 0, while 40 stays 40 and is also saved for RestoreSeekPointer.
void CStreamWrapper::FindInitialReadPosition()
{
    static const WCHAR kMethod[] = u"CStreamWrapper::FindInitialReadPosition";
    if (m_pStream == nullptr)
        throw CBaseException(FormatLocation(kMethod, __FILE__, __LINE__), ErrorClassNotInitialized, _bstr_t(u""));

    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    HRESULT hr = m_pStream->Seek(zero, STREAM_SEEK_CUR, &position);
    if (hr != S_OK)
        ThrowStreamError(kMethod, __LINE__, hr);
    // An empty stream leaves here too, its start being its end.
    if (position.QuadPart == 0)
        return;

    GetLogger()->Log(2, _bstr_t(u""), FormatLocation(kMethod, __FILE__, __LINE__), _bstr_t(u"Stream pointer is not 0!"), _bstr_t(u""));

    ULARGE_INTEGER end{};
    // Learning the end moves the pointer there, so both branches below have to seek again.
    hr = m_pStream->Seek(zero, STREAM_SEEK_END, &end);
    if (hr != S_OK)
        ThrowStreamError(kMethod, __LINE__, hr);

    if (position.QuadPart == end.QuadPart)
    {
        GetLogger()->Log(2, _bstr_t(u""), FormatLocation(kMethod, __FILE__, __LINE__),
                         _bstr_t(u"Stream pointer was at the end of the stream. Set pointer to 0!"), _bstr_t(u""));
        hr = m_pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
    else
    {
        LARGE_INTEGER back{};
        back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
        ULARGE_INTEGER restored{};
        hr = m_pStream->Seek(back, STREAM_SEEK_SET, &restored);
        if (hr == S_OK)
            m_savedSeekPosition = restored.QuadPart;
    }
    if (hr != S_OK)
        ThrowStreamError(kMethod, __LINE__, hr);
}
