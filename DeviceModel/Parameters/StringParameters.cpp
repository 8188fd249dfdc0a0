/*
 * Converts text parameters between their text form and the bytes they occupy in a device memory. A
 * text enters through SetFromEngineeringValue, which checks its length and, for packed ASCII and
 * bit strings, its characters, then hands it to the wrapper's SetString. That encodes it into
 * m_scratch and writes the block to the current buffer under the values' lock. Reading goes the
 * other way, from ReadCurrent through GetString. Direct SetString calls bypass the parameter's
 * checks and meet only the wrapper's own.
 */
#include "DeviceModel/Parameters/StringParameters.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/TextException.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/LanguageSupport.h"

#include <stdexcept>
#include <string>

namespace
{
// Takes the length from the BSTR, so embedded zero characters survive; the pointer is read only
// when there are characters.
std::u16string Text(const _bstr_t& text)
{
    return text.length() != 0 ? std::u16string(static_cast<const WCHAR*>(text), text.length()) : std::u16string();
}

_bstr_t LengthExceeded(LONG length)
{
    return FormatText(GetText(_bstr_t(u"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_EXCEEDED")), {length});
}

// The text of a BSTR up to its first zero character (a NUL-terminated compare).
std::u16string UpToZero(const _bstr_t& text)
{
    // An ASCII value reads back with its zero fill: "AB" in four bytes gives A, B, 0, 0 and must
    // still count as equal to "AB".
    std::u16string value = Text(text);
    const std::size_t zero = value.find(u'\0');
    return zero == std::u16string::npos ? value : value.substr(0, zero);
}

// The 64 characters that a 6-bit code can stand for, space to underscore; lower-case letters lie
// outside.
bool IsPackedCharacter(char16_t c)
{
    return c >= 0x20 && c <= 0x5F;
}
} // namespace

// ---- Common --------------------------------------------------------------------------------------

CStringParameter::CStringParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, LONG length)
    : CPrimitiveParameter(description, memory), m_length(length)
{
}

// An empty default leaves the value as it is. The error text is dropped, so a default that
// SetFromEngineeringValue rejects, such as an ASCII one longer than the length, also leaves the
// value unchanged and is not reported.
void CStringParameter::ResetToDefault()
{
    if (m_defaultValue.length() == 0)
        return;
    _bstr_t error;
    SetFromEngineeringValue(m_defaultValue, error);
}

_bstr_t CStringParameter::GetEngineeringValue()
{
    return m_pWrapper->GetString(kWholeValue);
}

CStringValueWrapper::CStringValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG size, ULONG parameterId)
    : CValueWrapper(typeCode, memory, parameterId), m_size(size), m_scratch(size, 0)
{
    // Reserves the bytes at the end of the main buffer, so the order in which wrappers are
    // constructed fixes their offsets.
    Place(size);
}

std::vector<BYTE> CStringValueWrapper::ReadCurrent() const
{
    // Starts from zeros because a working copy can be shorter than the main buffer: for a value
    // that begins at or past its end nothing is read and the zeros stand.
    std::vector<BYTE> bytes(m_size, 0);
    const CBinaryBuffer& buffer = Current();
    if (m_size != 0 && m_offset < buffer.GetLength())
        buffer.Read(m_offset, bytes.data(), m_size);
    return bytes;
}

LONG CStringValueWrapper::OwnerLength() const
{
    if (!m_pMemory->HasParameter(m_parameterId))
        return -1;
    // The wrapper must be the one the registered parameter uses. Another parameter under the id
    // gives -1, and the ASCII and bit-string wrappers then answer reads from m_cached and ignore
    // writes.
    auto* owner = dynamic_cast<CStringParameter*>(m_pMemory->GetParameter(m_parameterId));
    return owner != nullptr && owner->GetValueWrapper() == this ? owner->GetLength() : -1;
}

// ---- ASCII ---------------------------------------------------------------------------------------

CStringAsciiParameter::CStringAsciiParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory,
                                             LONG length)
    : CStringParameter(description, memory, length)
{
    m_type = 81;
    m_pWrapper =
        std::make_unique<CStringAsciiValueWrapper>(memory, static_cast<ULONG>(length < 0 ? 0 : length), GetId());
}

_bstr_t CStringAsciiParameter::CStringAsciiValueWrapper::GetString(USHORT)
{
    if (OwnerLength() < 0)
        return m_cached;
    std::u16string text;
    for (BYTE byte : ReadCurrent())
        if (byte != 0xFF)
            text += static_cast<char16_t>(byte);
    // Built with an explicit length since zero bytes are part of the text; false hands the new
    // BSTR to the _bstr_t without a second copy.
    m_cached = _bstr_t(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())), false);
    return m_cached;
}

void CStringAsciiParameter::CStringAsciiValueWrapper::SetString(const _bstr_t& text, USHORT index)
{
    if (UpToZero(text) == UpToZero(GetString(index)))
        return;
    if (OwnerLength() < 0)
        return;
    const std::u16string value = Text(text);
    // Clearing first makes a shorter text wipe the rest of the old one: "AB" over "WXYZ" stores 41
    // 42 00 00.
    std::fill(m_scratch.begin(), m_scratch.end(), 0);
    for (std::size_t i = 0; i < value.size() && i < m_size; ++i)
        m_scratch[i] = static_cast<BYTE>(value[i] & 0xFF);
    CValuesGuard lock(m_pMemory->ValuesLock());
    Current().Write(m_size, m_scratch.data(), m_offset);
}

bool CStringAsciiParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error)
{
    // Only a longer text is refused; a shorter one is filled up with zeros by SetString.
    if (static_cast<LONG>(text.length()) > m_length)
    {
        error = LengthExceeded(m_length);
        return false;
    }
    m_pWrapper->SetString(text, kWholeValue);
    return true;
}

// ---- Packed ASCII --------------------------------------------------------------------------------

CStringPackedAsciiParameter::CStringPackedAsciiParameter(const CParameterDescriptionRef& description,
                                                         IVirtualMemory* memory, LONG length)
    : CStringParameter(description, memory, length)
{
    // Four characters take three bytes, so a length of 8 gives 6 bytes, while a length of 6 is no
    // whole number of groups. The test stands before the wrapper is made because the wrapper's
    // constructor already claims space in the main buffer.
    if (length < 0 || length % 4 != 0)
        throw std::range_error(NarrowText(GetText(_bstr_t(u"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH"))));
    m_type = 80;
    m_pWrapper = std::make_unique<CStringPackedAsciiValueWrapper>(memory, static_cast<ULONG>(length / 4 * 3), GetId());
}

_bstr_t CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::GetString(USHORT)
{
    std::vector<BYTE> bytes = ReadCurrent();
    if (bytes.size() % 3 != 0)
        throw std::runtime_error(NarrowText(GetText(_bstr_t(u"EDMERROR_INVALID_PACKED_ASCII_ARRAY_LENGTH"))));
    // Zero codes would decode as "@". A value of nothing but zeros is turned to 0xFF in the local
    // copy, so each code becomes 0x3F, a "?"; the buffer itself is not changed.
    bool allZero = true;
    for (BYTE byte : bytes)
        allZero = allZero && byte == 0;
    if (allZero)
        std::fill(bytes.begin(), bytes.end(), 0xFF);
    std::u16string text;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
    {
        // Splits 24 bits into four codes, the highest first: 04 20 C4 gives 1, 2, 3, 4.
        const BYTE b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        const BYTE codes[4] = {static_cast<BYTE>(b0 >> 2), static_cast<BYTE>(((b0 & 0x03) << 4) | (b1 >> 4)),
                               static_cast<BYTE>(((b1 & 0x0F) << 2) | (b2 >> 6)), static_cast<BYTE>(b2 & 0x3F)};
        // Codes 0x20 to 0x3F are the character itself, lower ones lie 0x40 higher, so 1 becomes
        // "A".
        for (BYTE code : codes)
            text += static_cast<char16_t>((code & 0x20) != 0 ? code : code + 0x40);
    }
    return _bstr_t(text.c_str());
}

void CStringPackedAsciiParameter::CStringPackedAsciiValueWrapper::SetString(const _bstr_t& text, USHORT index)
{
    if (Text(text) == Text(GetString(index)))
        return;
    std::u16string value = Text(text);
    const std::size_t characters = m_size / 3 * 4;
    while (value.size() < characters)
        value += u' ';
    // Padding has already brought short texts to a multiple of 4, so only a longer one can fail:
    // with a length of 4, five characters throw, while eight are cut to the first four.
    if (value.size() % 4 != 0)
        throw std::runtime_error(NarrowText(GetText(_bstr_t(u"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH"))));
    for (std::size_t group = 0; group * 3 + 2 < m_size && group * 4 + 3 < value.size(); ++group)
    {
        // Packs the low six bits of four characters, the first one highest: "ABCD" gives 1, 2, 3,
        // 4, then 0x0420C4, stored as 04 20 C4. Bit 6 is lost, so a lower-case "a" (0x61) would
        // read back as "!".
        ULONG number = 0;
        for (std::size_t k = 0; k < 4; ++k)
            number = (number << 6) | (static_cast<ULONG>(value[group * 4 + k] & 0xFF) & 0x3F);
        m_scratch[group * 3] = static_cast<BYTE>(number >> 16);
        m_scratch[group * 3 + 1] = static_cast<BYTE>(number >> 8);
        m_scratch[group * 3 + 2] = static_cast<BYTE>(number);
    }
    {
        // The block ends before Notify, so this guard is released when the notification runs.
        CValuesGuard lock(m_pMemory->ValuesLock());
        Current().Write(m_size, m_scratch.data(), m_offset);
    }
    Notify();
}

bool CStringPackedAsciiParameter::Check(const std::u16string& text, _bstr_t& error) const
{
    if (static_cast<LONG>(text.size()) > m_length)
    {
        error = LengthExceeded(m_length);
        return false;
    }
    for (char16_t c : text)
    {
        if (!IsPackedCharacter(c))
        {
            error = GetText(_bstr_t(u"EDMERROR_INVALID_PACKED_ASCII_STRING"));
            return false;
        }
    }
    return true;
}

void CStringPackedAsciiParameter::SetDefaultValue(const _bstr_t& text)
{
    // Nothing is padded or upper-cased here, so a default with lower-case letters throws although
    // SetFromEngineeringValue would accept it.
    _bstr_t error;
    if (!Check(Text(text), error))
        throw std::invalid_argument("Not a valid packed ascii string");
    m_defaultValue = text;
}

bool CStringPackedAsciiParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error)
{
    // The length is itself a multiple of 4, so padding to whole groups cannot push a fitting text
    // over it: 5 characters become 8. An empty text stays empty here, and SetString fills it with
    // spaces.
    std::u16string value = Text(text);
    while (value.size() % 4 != 0)
        value += u' ';
    // Must come before Check, which refuses lower-case letters.
    for (char16_t& c : value)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    if (!Check(value, error))
        return false;
    m_pWrapper->SetString(_bstr_t(value.c_str()), kWholeValue);
    return true;
}

// ---- Bit string ----------------------------------------------------------------------------------

CStringBitStringParameter::CStringBitStringParameter(const CParameterDescriptionRef& description,
                                                     IVirtualMemory* memory, LONG bits)
    : CStringParameter(description, memory, bits)
{
    m_type = 82;
    m_pWrapper =
        std::make_unique<CStringBitStringValueWrapper>(memory, static_cast<ULONG>(bits < 0 ? 0 : bits / 8), GetId());
    // As many zeros as there are bits, so ResetToDefault clears the value even when no default was
    // set.
    m_defaultValue = _bstr_t(std::u16string(static_cast<std::size_t>(bits < 0 ? 0 : bits), u'0').c_str());
}

_bstr_t CStringBitStringParameter::CStringBitStringValueWrapper::GetString(USHORT)
{
    if (OwnerLength() < 0)
        return m_cached;
    std::u16string text;
    for (BYTE byte : ReadCurrent())
        for (int bit = 7; bit >= 0; --bit)
            text += ((byte >> bit) & 1) != 0 ? u'1' : u'0';
    // Kept so that the last text can still be answered once the memory no longer maps the id to
    // this wrapper.
    m_cached = _bstr_t(text.c_str());
    return m_cached;
}

void CStringBitStringParameter::CStringBitStringValueWrapper::SetString(const _bstr_t& text, USHORT index)
{
    if (Text(text) == Text(GetString(index)))
        return;
    const LONG bits = OwnerLength();
    if (bits < 0)
        return;
    const std::u16string value = Text(text);
    // The size must equal the bit count, because the loop below reads eight characters for each
    // stored byte without testing for the end.
    if (static_cast<LONG>(value.size()) != bits)
        throw CTextException(GetText(_bstr_t(u"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_MISMATCH")));
    for (std::size_t i = 0; i < m_size; ++i)
    {
        BYTE byte = 0;
        // The first character lands in bit 7: "10100000" gives 0xA0.
        for (std::size_t j = 0; j < 8; ++j)
            byte = static_cast<BYTE>(byte | (((value[8 * i + j] - u'0') & 1) << (7 - j)));
        m_scratch[i] = byte;
    }
    {
        CValuesGuard lock(m_pMemory->ValuesLock());
        Current().Write(m_size, m_scratch.data(), m_offset);
    }
    Notify();
}

bool CStringBitStringParameter::CheckBitString(const _bstr_t& text, _bstr_t& error)
{
    // The count must match exactly: shorter texts are refused as well as longer ones, since bits
    // have no padding.
    const std::u16string value = Text(text);
    if (static_cast<LONG>(value.size()) != m_length)
    {
        error = LengthExceeded(m_length);
        return false;
    }
    for (char16_t c : value)
    {
        if (c != u'0' && c != u'1')
        {
            error = GetText(_bstr_t(u"EDMERROR_INVALID_BIT_STRING_FORMAT"));
            return false;
        }
    }
    return true;
}

void CStringBitStringParameter::SetDefaultValue(const _bstr_t& text)
{
    _bstr_t error;
    if (!CheckBitString(text, error))
        throw std::invalid_argument("not a valid string for ff bit string");
    m_defaultValue = text;
}

bool CStringBitStringParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error)
{
    if (!CheckBitString(text, error))
        return false;
    // The length has been matched by now, so SetString's mismatch exception is not met on this
    // path.
    m_pWrapper->SetString(text, kWholeValue);
    return true;
}
