// Text parameters: ASCII (type code 81, one byte per character), HART packed
// ASCII (80, four 6-bit characters in three bytes, most significant byte
// first whatever the buffer's byte order) and bit strings (82, '0'/'1'
// characters stored as bits, the first character as the most significant bit
// of the first byte). The wrappers offer only GetString and SetString; their
// SetData ignores the element index.
//
// Lives on: the thread that uses the memory; no lock.
//
// Failure behaviour: SetFromEngineeringValue answers bad texts with false and
// a translated error text; the value keeps its old content. Construction of a
// packed-ASCII parameter whose length is not a multiple of 4 throws
// std::range_error (translated "EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH");
// the length errors of direct SetString calls are std::runtime_error (packed
// ASCII) and CTextException (bit string) with the translated texts.
#pragma once

#include "Common/SharedText.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Parameters/ValueWrapper.h"

#include <memory>
#include <vector>

class CStringParameter : public CPrimitiveParameter
{
public:
    CStringParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, LONG length);

    CTextFacet AsText() final { return CTextFacet(TextKind(), *this); }

    virtual void SetDefaultValue(const _bstr_t& text) = 0;
    virtual _bstr_t GetDefaultValue() { return m_defaultValue; }
    LONG GetLength() const { return m_length; }

    // A non-empty default is applied through SetFromEngineeringValue.
    void ResetToDefault() override;
    _bstr_t GetEngineeringValue() override;
    CValueWrapper* GetValueWrapper() final { return m_pWrapper.get(); }

protected:
    LONG m_length;
    _bstr_t m_defaultValue{EmptyText()};
    // Made by the concrete class.
    std::unique_ptr<CValueWrapper> m_pWrapper;
};

// The common part of the string wrappers: a value of `size` bytes.
class CStringValueWrapper : public CValueWrapper
{
public:
    CStringValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG size, ULONG parameterId);
    ULONG GetSize(USHORT) override { return m_size; }
    void SetData(const BYTE* data, USHORT) override { CopyIntoBuffers(data); }

protected:
    // The value's bytes in the current buffer (zeros beyond its end).
    std::vector<BYTE> ReadCurrent() const;
    // The length of the string parameter that owns the wrapper, or -1 when
    // the memory's parameter under the id is no string parameter.
    LONG OwnerLength() const;

    ULONG m_size;
    std::vector<BYTE> m_scratch;
    _bstr_t m_cached{EmptyText()};
};

class CStringAsciiParameter : public CStringParameter
{
public:
    class CStringAsciiValueWrapper : public CStringValueWrapper
    {
    public:
        CStringAsciiValueWrapper(IVirtualMemory* memory, ULONG size, ULONG parameterId)
            : CStringValueWrapper(EAscii, memory, size, parameterId) {}
        // Every byte other than 0xFF becomes one character, zero bytes included.
        _bstr_t GetString(USHORT index) override;
        // Writes the low byte of each character into the zeroed value; no
        // notification. A longer text is cut at the value's length.
        void SetString(const _bstr_t& text, USHORT index) override;
    };

    CStringAsciiParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, LONG length);
    void SetDefaultValue(const _bstr_t& text) override { m_defaultValue = text; }
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;
};

class CStringPackedAsciiParameter : public CStringParameter
{
public:
    class CStringPackedAsciiValueWrapper : public CStringValueWrapper
    {
    public:
        CStringPackedAsciiValueWrapper(IVirtualMemory* memory, ULONG size, ULONG parameterId)
            : CStringValueWrapper(EPackedAscii, memory, size, parameterId) {}
        // All-zero bytes read as "?" characters.
        _bstr_t GetString(USHORT index) override;
        // Pads with spaces to the parameter's length, encodes and notifies; a
        // longer text is cut at the value's length.
        void SetString(const _bstr_t& text, USHORT index) override;
    };

    CStringPackedAsciiParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, LONG length);
    // Throws std::invalid_argument "Not a valid packed ascii string" for a text
    // with characters outside 0x20 to 0x5F or longer than the length.
    void SetDefaultValue(const _bstr_t& text) override;
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;

private:
    // The check of SetFromEngineeringValue's step 2.
    bool Check(const std::u16string& text, _bstr_t& error) const;
};

class CStringBitStringParameter : public CStringParameter
{
public:
    class CStringBitStringValueWrapper : public CStringValueWrapper
    {
    public:
        CStringBitStringValueWrapper(IVirtualMemory* memory, ULONG size, ULONG parameterId)
            : CStringValueWrapper(EBitString, memory, size, parameterId) {}
        // Eight characters per stored byte, bit 7 first.
        _bstr_t GetString(USHORT index) override;
        void SetString(const _bstr_t& text, USHORT index) override;
    };

    CStringBitStringParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, LONG bits);
    bool CheckBitString(const _bstr_t& text, _bstr_t& error);
    // Throws std::invalid_argument "not a valid string for ff bit string".
    void SetDefaultValue(const _bstr_t& text) override;
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;
};
