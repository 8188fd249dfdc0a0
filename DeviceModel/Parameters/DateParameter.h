// CDateParameter (type code 90): a HART date in three bytes: day of month,
// month, year minus 1900 (years 1901 to 2155). Its wrapper offers the text
// "%04d-%02d-%02d" (year, month, day) and the three fields; each field setter
// checks its bounds (std::range_error with the field's translated text),
// compares and writes only its own byte, notifying the memory.
//
// Lives on: the thread that uses the memory; no lock.
//
// Failure behaviour: SetFromEngineeringValue answers any failure with false
// and the translated "DATEPARAMETER_INVALID_DATE_FORMAT"; the fields set
// before the failing one stay written. Whether the day exists in the month
// is not checked.
#pragma once

#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Parameters/ValueWrapper.h"

class CDateParameter : public CPrimitiveParameter
{
public:
    class CDateValueWrapper : public CValueWrapper
    {
    public:
        CDateValueWrapper(IVirtualMemory* memory, ULONG parameterId);
        ULONG GetSize(USHORT) override { return 3; }
        void SetData(const BYTE* data, USHORT) override { CopyIntoBuffers(data); }
        void SetDay(ULONG day, USHORT index) override;
        BYTE GetDay(USHORT) override { return Field(0); }
        void SetMonth(ULONG month, USHORT index) override;
        BYTE GetMonth(USHORT) override { return Field(1); }
        void SetYear(ULONG year, USHORT index) override;
        USHORT GetYear(USHORT) override { return static_cast<USHORT>(Field(2) + 1900); }
        _bstr_t GetString(USHORT index) override;
        // Three numbers "year-month-day" (at most 4, 2 and 2 digits; text
        // after the day ignored), then SetDay, SetMonth, SetYear in that order.
        void SetString(const _bstr_t& text, USHORT index) override;

    private:
        BYTE Field(ULONG at) const;
        void StoreField(ULONG at, BYTE value);
    };

    CDateParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);

    // 2000-01-01 (month, year, day set in that order).
    void ResetToDefault() override;
    _bstr_t GetEngineeringValue() override;
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;
    CValueWrapper* GetValueWrapper() final { return &m_wrapper; }

private:
    CDateValueWrapper m_wrapper;
};
