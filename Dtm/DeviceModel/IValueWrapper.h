// The value of one primitive parameter in its memory's buffer, read and
// written as typed values, texts or raw bytes.
//
// Every operation takes a trailing element index; all callers pass
// kWholeValue (0xFFFF), the whole value. Typed setters compare with the value
// in the memory's current buffer (the edit copy while an edit session is open)
// and only when it differs write it there and notify the memory
// (IVirtualMemory::NotifyValueChanged); typed getters read the current buffer.
//
// Each wrapper family offers a subset of the typed operations; the others are
// unsupported and throw a std::exception without text (nothing is written),
// which callers treat as a programming error of the device description.
//
// Lives on: the thread that uses the memory; the wrapper takes no lock.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <exception>

class CBinaryBuffer;

inline constexpr USHORT kWholeValue = 0xFFFF;

class IValueWrapper
{
public:
    virtual ~IValueWrapper() = default;

    // The value's bytes in the memory's main buffer.
    virtual const BYTE* GetData(USHORT index) = 0;
    // Copies GetSize bytes into the current and then the main buffer, no notification.
    virtual void SetData(const BYTE* data, USHORT index) = 0;

    virtual _bstr_t GetString(USHORT) { throw std::exception(); }
    virtual void SetString(const _bstr_t&, USHORT) { throw std::exception(); }
    virtual SHORT GetInt16(USHORT) { throw std::exception(); }
    virtual LONG GetInt32(USHORT) { throw std::exception(); }
    virtual CHAR GetInt8(USHORT) { throw std::exception(); }
    virtual USHORT GetUInt16(USHORT) { throw std::exception(); }
    virtual ULONG GetUInt32(USHORT) { throw std::exception(); }
    virtual BYTE GetUInt8(USHORT) { throw std::exception(); }
    virtual double GetDouble(USHORT) { throw std::exception(); }
    virtual float GetFloat(USHORT) { throw std::exception(); }
    virtual void SetFloat(float, USHORT) { throw std::exception(); }
    virtual void SetDouble(double, USHORT) { throw std::exception(); }
    virtual void SetInt16(SHORT, USHORT) { throw std::exception(); }
    virtual void SetInt32(LONG, USHORT) { throw std::exception(); }
    virtual void SetInt8(CHAR, USHORT) { throw std::exception(); }
    virtual void SetUInt16(USHORT, USHORT) { throw std::exception(); }
    virtual void SetUInt32(ULONG, USHORT) { throw std::exception(); }
    virtual void SetUInt8(BYTE, USHORT) { throw std::exception(); }
    // The date fields: day of month, month, year (1901 to 2155).
    virtual void SetDay(ULONG, USHORT) { throw std::exception(); }
    virtual BYTE GetDay(USHORT) { throw std::exception(); }
    virtual void SetMonth(ULONG, USHORT) { throw std::exception(); }
    virtual BYTE GetMonth(USHORT) { throw std::exception(); }
    virtual void SetYear(ULONG, USHORT) { throw std::exception(); }
    virtual USHORT GetYear(USHORT) { throw std::exception(); }

    // Same size and the same bytes in the two main buffers.
    virtual bool Compare(IValueWrapper& other, USHORT index) = 0;
    // The bytes in the current buffer equal those in the main buffer.
    virtual bool IsUnchanged(USHORT index) = 0;
    // The main-buffer bytes equal the bytes at the same offset of the buffer.
    virtual bool CompareWithBuffer(const CBinaryBuffer& buffer, USHORT index) = 0;
    // Type code below 60.
    virtual bool IsNumeric(USHORT index) = 0;
    // The value's byte count.
    virtual ULONG GetSize(USHORT index) = 0;
    // Where the value's bytes start in the memory's buffers (every buffer of
    // a memory places a value at the same offset); 0xFFFFFFFF until placed.
    virtual ULONG GetOffset() const = 0;
};
