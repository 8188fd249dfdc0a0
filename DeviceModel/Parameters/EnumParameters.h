// Enumeration (type codes 60 to 63) and bit-enumeration (70 to 73)
// parameters: an unsigned number in the width of the unsigned wrapper of the
// same size, with the list of its possible values or bits, each with a label
// key, a help key and (bits) a status. The engineering value is always the
// stored number in decimal; readers translate the keys themselves.
//
// Lookups compare the stored 32-bit entry value: the 8-bit enumeration the
// low 8 bits of the number asked for, the 16-bit one the low 16 bits, the
// others (and every bit lookup) all 32 bits; the first matching entry wins.
//
// The entries describe the parameter, not its value: a device description
// that builds the same parameter into many memories shares one immutable
// list among them (ShareEntries, SharedBlock.h), read without a lock from any thread. Adding
// or clearing entries, or setting a bit's status, on a parameter whose list
// is shared first gives it a list of its own, so the change never reaches
// another parameter.
//
// The value wrapper (the unsigned wrapper of the width) lives inside the
// parameter object rather than in an allocation of its own.
//
// Lives on: the thread that uses the memory; no lock.
//
// Failure behaviour: SetFromEngineeringValue never throws (false with a
// translated error text); GetBitValueAt throws std::runtime_error "Invalid
// index" beyond the list.
#pragma once

#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Parameters/SharedBlock.h"
#include "DeviceModel/Parameters/UnsignedValueWrappers.h"

#include <memory>
#include <vector>

// One entry of an enumeration or bit-enumeration list.
class CPossibleEnumValue
{
public:
    CPossibleEnumValue(LONG value, const _bstr_t& label, const _bstr_t& help)
        : m_value(value), m_help(help), m_label(label) {}

    LONG m_value;
    _bstr_t m_help;
    _bstr_t m_label;
    LONG m_status = 0;
};

// The entries of one enumeration or bit enumeration in order (owned).
class CEnumValueList : public CSharedBlock
{
public:
    CEnumValueList() = default;
    // Copies every entry.
    CEnumValueList(const CEnumValueList& other);
    CEnumValueList& operator=(const CEnumValueList&) = delete;
    ~CEnumValueList();

    void Add(LONG value, const _bstr_t& label, const _bstr_t& help);

    std::vector<CPossibleEnumValue*> m_entries;
};

// Room for one unsigned value wrapper (CUInt8ValueWrapper to
// CUInt32ValueWrapper) inside an enumeration parameter, made there for a
// width of 1 to 4 bytes; the width says which one it holds.
struct CUnsignedWrapperStorage
{
    // Makes the wrapper of the type code's width.
    CValueWrapper* Make(ULONG typeCode, IVirtualMemory* memory, ULONG id);
    // The wrapper Make made for `width`.
    CValueWrapper* Get(BYTE width);
    // Ends it.
    void Destroy(BYTE width);

    alignas(CUInt32ValueWrapper) unsigned char bytes[sizeof(CUInt32ValueWrapper)];
};

// A parameter's entries: a shared read-only list, its own list (the only
// reference to it), or none.
class CEnumValues
{
public:
    const std::vector<CPossibleEnumValue*>& Entries() const;
    std::vector<CPossibleEnumValue*>::const_iterator begin() const { return Entries().begin(); }
    std::vector<CPossibleEnumValue*>::const_iterator end() const { return Entries().end(); }
    std::size_t size() const { return Entries().size(); }
    bool empty() const { return Entries().empty(); }
    const CPossibleEnumValue* front() const { return Entries().front(); }
    const CPossibleEnumValue* operator[](std::size_t index) const { return Entries()[index]; }

    // The parameter's own list (a copy of the shared one on the first call).
    CEnumValueList& Own();
    void Share(CSharedRef<CEnumValueList> list);
    void Clear();

private:
    CSharedRef<CEnumValueList> m_pList;
};

class CEnumParameter : public CPrimitiveParameter
{
public:
    // (First, so that it fills the primitive parameter's last free bytes.)
    bool m_hasDefault = false;

protected:
    // The width of the value (1 to 4 bytes): which wrapper the storage holds.
    BYTE m_width;

public:
    LONG m_defaultValue = 0;

    CEnumParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, ULONG typeCode,
                   ULONG valueMask);
    ~CEnumParameter() override;

    CEnumFacet AsEnum() final { return CEnumFacet(EnumKind(), *this); }

    // The value is taken as one byte for every width.
    void AddPossibleValue(BYTE value, const _bstr_t& label, const _bstr_t& help);
    // Reads the list from now on instead of its own entries (see above).
    void ShareEntries(CSharedRef<CEnumValueList> list) { m_values.Share(std::move(list)); }
    virtual void ClearPossibleValues();
    virtual _bstr_t GetCurrentValueLabel();
    virtual _bstr_t GetCurrentValueHelp();
    virtual bool IsPossibleValue(LONG value);
    // The position of the first entry holding the current value; 0 when none does.
    virtual LONG GetCurrentValueIndex();
    virtual LONG GetPossibleValueCount();
    virtual void SetDefaultValue(LONG value);

    void ResetToDefault() override;
    _bstr_t GetEngineeringValue() override;
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;
    CValueWrapper* GetValueWrapper() final { return m_wrapperStorage.Get(m_width); }
    // As the primitive parameter's, but a failed validation is logged.
    bool EvaluateRelations() override;

    // The label / help key of the first entry with the value, or "UNKNOWN_VALUE".
    _bstr_t LabelOf(ULONG value);
    _bstr_t HelpOf(ULONG value);
    const std::vector<CPossibleEnumValue*>& GetPossibleValues() const { return m_values.Entries(); }

protected:
    ULONG CurrentValue();
    void Write(ULONG value);
    const CPossibleEnumValue* Find(ULONG value) const;

    ULONG m_valueMask;
    CEnumValues m_values;

private:
    CUnsignedWrapperStorage m_wrapperStorage;
};

class CEnum8Parameter : public CEnumParameter
{
public:
    CEnum8Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
    _bstr_t GetValueLabel(ULONG value) { return LabelOf(value); }
    _bstr_t GetValueHelp(ULONG value) { return HelpOf(value); }
    bool GetPossibleValueAt(LONG index, BYTE& value);
};

class CEnum16Parameter : public CEnumParameter
{
public:
    CEnum16Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
    _bstr_t GetValueLabel(ULONG value) { return LabelOf(value); }
    _bstr_t GetValueHelp(ULONG value) { return HelpOf(value); }
    bool GetPossibleValueAt(LONG index, USHORT& value);
};

class CEnum24Parameter : public CEnumParameter
{
public:
    CEnum24Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, ULONG typeCode = 62);
    _bstr_t GetValueLabel(ULONG value) { return LabelOf(value); }
    _bstr_t GetValueHelp(ULONG value) { return HelpOf(value); }
    bool GetPossibleValueAt(LONG index, ULONG& value);
};

class CEnum32Parameter : public CEnum24Parameter
{
public:
    CEnum32Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
};

class CBitEnumParameter : public CPrimitiveParameter
{
public:
    // (First, so that it fills the primitive parameter's last free bytes.)
    bool m_hasDefault = false;

protected:
    // The width of the value (1 to 4 bytes): which wrapper the storage holds.
    BYTE m_width;

public:
    LONG m_defaultValue = 0;

    CBitEnumParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, ULONG typeCode);
    ~CBitEnumParameter() override;

    CBitEnumFacet AsBitEnum() final { return CBitEnumFacet(BitEnumKind(), *this); }

    void AddPossibleValue(BYTE bitValue, const _bstr_t& label, const _bstr_t& help);
    // Reads the list from now on instead of its own bits (see above).
    void ShareEntries(CSharedRef<CEnumValueList> list) { m_bits.Share(std::move(list)); }
    virtual void ClearPossibleValues();
    virtual LONG GetBitCount();
    virtual void SetDefaultValue(LONG value);
    // 1: the user-interface description shows the bits as LEDs.
    virtual void SetPresentation(LONG presentation);

    _bstr_t GetBitLabel(ULONG bitValue);
    _bstr_t GetBitHelp(ULONG bitValue);
    LONG GetBitValueAt(LONG index);
    // 2 for a bit without entry.
    LONG GetBitStatus(ULONG bitValue);
    void SetBitStatus(ULONG bitValue, LONG status);
    LONG GetPresentation() const { return m_presentation; }
    const std::vector<CPossibleEnumValue*>& GetBits() const { return m_bits.Entries(); }

    // The default when set, else 0.
    void ResetToDefault() override;
    CValueWrapper* GetValueWrapper() final { return m_wrapperStorage.Get(m_width); }
    _bstr_t GetEngineeringValue() override;
    // Any number that fits the width is accepted, whatever bits it sets.
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;

protected:
    const CPossibleEnumValue* Find(ULONG bitValue) const;
    void Write(ULONG value);

    LONG m_presentation = 0;
    CEnumValues m_bits;

private:
    CUnsignedWrapperStorage m_wrapperStorage;
};

class CBitEnum8Parameter : public CBitEnumParameter
{
public:
    CBitEnum8Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
    bool GetPossibleValueAt(LONG index, BYTE& value);
    void SetValue(BYTE value) { GetValueWrapper()->SetUInt8(value, kWholeValue); }
    BYTE GetValue() { return GetValueWrapper()->GetUInt8(kWholeValue); }
};

class CBitEnum16Parameter : public CBitEnumParameter
{
public:
    CBitEnum16Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
};

class CBitEnum24Parameter : public CBitEnumParameter
{
public:
    CBitEnum24Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
};

class CBitEnum32Parameter : public CBitEnumParameter
{
public:
    CBitEnum32Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
    bool GetPossibleValueAt(LONG index, ULONG& value);
};
