/*
 * Implements number parameters whose values or bits carry labels and help keys. The number lives
 * in the virtual memory and is reached through a wrapper built inside the parameter object, while
 * the entries live in a list that several parameters may share. Changes to entries go through
 * CEnumValues::Own, which first gives the parameter a list of its own; lookups read whichever list
 * is current. The type code fixes the width, and the width decides both which wrapper is built and
 * which accessor reads, writes and parses the number. Text is parsed first, and a plain
 * enumeration also requires a matching entry before it writes.
 */
#include "DeviceModel/Parameters/EnumParameters.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/UnsignedValueWrappers.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Contracts/ParameterTypes.h"

#include <new>
#include <stdexcept>

namespace
{
// Stands in for both the label and the help key when a lookup finds no entry, in enumerations and
// bit enumerations alike.
const _bstr_t kUnknownValue(u"UNKNOWN_VALUE");

// The width of the wrapper the storage makes for the type code.
BYTE WidthOf(ULONG typeCode)
{
    // Every width outside 1 to 3 becomes 4, matching the default branch of Make. The two must
    // agree, because Get casts the storage by this number alone.
    const ULONG width = ValueTypeWidth(typeCode);
    return static_cast<BYTE>(width >= 1 && width <= 3 ? width : 4);
}

// Reads the stored number in the wrapper's width.
ULONG ReadValue(IValueWrapper& wrapper, ULONG typeCode)
{
    // Width 3 has no case of its own: it shares the 32-bit accessor with width 4, here as in
    // WriteValue and Parse.
    switch (ValueTypeWidth(typeCode))
    {
    case 1: return wrapper.GetUInt8(kWholeValue);
    case 2: return wrapper.GetUInt16(kWholeValue);
    default: return wrapper.GetUInt32(kWholeValue);
    }
}

// The casts keep only the low bits: 0x1FF written at width 1 is passed on as 0xFF. Callers that
// care must check the number first.
void WriteValue(IValueWrapper& wrapper, ULONG typeCode, ULONG value)
{
    switch (ValueTypeWidth(typeCode))
    {
    case 1: wrapper.SetUInt8(static_cast<BYTE>(value), kWholeValue); break;
    case 2: wrapper.SetUInt16(static_cast<USHORT>(value), kWholeValue); break;
    default: wrapper.SetUInt32(value, kWholeValue); break;
    }
}

// Parses the text in base 10 with the width's conversion.
ULONG Parse(const _bstr_t& text, ULONG typeCode)
{
    switch (ValueTypeWidth(typeCode))
    {
    case 1: return CConversions::to_uchar(text, 10);
    case 2: return CConversions::to_ushort(static_cast<const WCHAR*>(text), 10);
    default: return CConversions::to_ulong(static_cast<const WCHAR*>(text), 10);
    }
}
} // namespace

// ---- Entry lists ---------------------------------------------------------------------------------

CEnumValueList::CEnumValueList(const CEnumValueList& other) : CSharedBlock()
{
    // Each entry is duplicated, status included, so the copy can be changed or destroyed without
    // touching the source. Reserving first means push_back never has to reallocate while a new
    // entry is held only by a raw pointer.
    m_entries.reserve(other.m_entries.size());
    for (const CPossibleEnumValue* entry : other.m_entries)
        m_entries.push_back(new CPossibleEnumValue(*entry));
}

CEnumValueList::~CEnumValueList()
{
    for (CPossibleEnumValue* entry : m_entries)
        delete entry;
}

void CEnumValueList::Add(LONG value, const _bstr_t& label, const _bstr_t& help)
{
    // The unique_ptr owns the entry until the vector holds it, so a push_back that throws does not
    // leak it. From the release on, the list's destructor deletes it.
    auto entry = std::make_unique<CPossibleEnumValue>(value, label, help);
    m_entries.push_back(entry.get());
    entry.release();
}

const std::vector<CPossibleEnumValue*>& CEnumValues::Entries() const
{
    // A parameter without a list gets this static empty vector, so iteration, size and empty work
    // without a null check. The returned reference is good only as long as the list behind it;
    // Own, Share and Clear can all replace that list.
    static const std::vector<CPossibleEnumValue*> none;
    return m_pList ? m_pList->m_entries : none;
}

CEnumValueList& CEnumValues::Own()
{
    // Alone yields the list only when this is the sole reference to it. Otherwise the parameter
    // moves to a copy of the shared list, or to a new empty one when it had none, and the other
    // holders keep the old list unchanged.
    if (CEnumValueList* own = m_pList.Alone())
        return *own;
    m_pList = m_pList ? MakeSharedBlock<CEnumValueList>(*m_pList) : MakeSharedBlock<CEnumValueList>();
    return *m_pList.Alone();
}

void CEnumValues::Share(CSharedRef<CEnumValueList> list)
{
    m_pList = std::move(list);
}

void CEnumValues::Clear()
{
    // Drops only this parameter's reference, so clearing a shared list copies nothing and leaves
    // it intact for the others. The next Add then starts from an empty list.
    m_pList.reset();
}

// ---- Wrapper storage ----------------------------------------------------------------------------

// The unsigned numeric wrapper of the width, with its own type code (EUInt8
// to EUInt32): the value of an enumeration is a number (IsNumeric). Made in
// the parameter's own storage.
CValueWrapper* CUnsignedWrapperStorage::Make(ULONG typeCode, IVirtualMemory* memory, ULONG id)
{
    // The bytes are sized and aligned for the 32-bit wrapper, so these checks stop the build if
    // another wrapper outgrows them; placement new itself would not notice.
    static_assert(sizeof(CUInt8ValueWrapper) <= sizeof(bytes) && sizeof(CUInt16ValueWrapper) <= sizeof(bytes) &&
                  sizeof(CUInt24ValueWrapper) <= sizeof(bytes) && sizeof(CUInt32ValueWrapper) <= sizeof(bytes));
    static_assert(alignof(CUInt8ValueWrapper) <= alignof(CUnsignedWrapperStorage) &&
                  alignof(CUInt32ValueWrapper) <= alignof(CUnsignedWrapperStorage));
    // Building in place allocates nothing, but it also ends nothing: the storage must not already
    // hold a live wrapper when this runs.
    void* place = bytes;
    switch (ValueTypeWidth(typeCode))
    {
    case 1: return new (place) CUInt8ValueWrapper(EUInt8, memory, id);
    case 2: return new (place) CUInt16ValueWrapper(EUInt16, memory, id);
    case 3: return new (place) CUInt24ValueWrapper(EUInt24, memory, id);
    default: return new (place) CUInt32ValueWrapper(EUInt32, memory, id);
    }
}

CValueWrapper* CUnsignedWrapperStorage::Get(BYTE width)
{
    // The width must be the one Make built for, since nothing in the bytes tells the wrappers
    // apart. std::launder is needed to get from the byte array to the object created in it.
    switch (width)
    {
    case 1: return std::launder(reinterpret_cast<CUInt8ValueWrapper*>(bytes));
    case 2: return std::launder(reinterpret_cast<CUInt16ValueWrapper*>(bytes));
    case 3: return std::launder(reinterpret_cast<CUInt24ValueWrapper*>(bytes));
    default: return std::launder(reinterpret_cast<CUInt32ValueWrapper*>(bytes));
    }
}

void CUnsignedWrapperStorage::Destroy(BYTE width)
{
    // A byte array runs no destructor for what was built in it, so the owning parameter must call
    // this exactly once, with the width it was made with.
    Get(width)->~CValueWrapper();
}

// ---- Enumeration ---------------------------------------------------------------------------------

CEnumParameter::CEnumParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, ULONG typeCode,
                               ULONG valueMask)
    : CPrimitiveParameter(description, memory), m_width(WidthOf(typeCode)), m_valueMask(valueMask)
{
    m_type = typeCode;
    m_wrapperStorage.Make(typeCode, memory, GetId());
}

CEnumParameter::~CEnumParameter()
{
    // A virtual call made in a destructor runs this class's version, never an override from a more
    // derived class.
    ClearPossibleValues();
    m_wrapperStorage.Destroy(m_width);
}

void CEnumParameter::AddPossibleValue(BYTE value, const _bstr_t& label, const _bstr_t& help)
{
    m_values.Own().Add(value, label, help);
}

void CEnumParameter::ClearPossibleValues()
{
    m_values.Clear();
}

const CPossibleEnumValue* CEnumParameter::Find(ULONG value) const
{
    // Only the number asked for is masked, not the entries. With mask 0xFF, 0x105 becomes 0x05 and
    // finds the entry 5, while an entry whose value exceeds 0xFF can never match.
    const ULONG masked = value & m_valueMask;
    for (const CPossibleEnumValue* entry : m_values)
        if (static_cast<ULONG>(entry->m_value) == masked)
            return entry;
    return nullptr;
}

_bstr_t CEnumParameter::LabelOf(ULONG value)
{
    const CPossibleEnumValue* entry = Find(value);
    return entry != nullptr ? entry->m_label : kUnknownValue;
}

_bstr_t CEnumParameter::HelpOf(ULONG value)
{
    const CPossibleEnumValue* entry = Find(value);
    return entry != nullptr ? entry->m_help : kUnknownValue;
}

ULONG CEnumParameter::CurrentValue()
{
    return ReadValue(*GetValueWrapper(), m_type);
}

void CEnumParameter::Write(ULONG value)
{
    WriteValue(*GetValueWrapper(), m_type, value);
}

_bstr_t CEnumParameter::GetCurrentValueLabel()
{
    return LabelOf(CurrentValue());
}

_bstr_t CEnumParameter::GetCurrentValueHelp()
{
    return HelpOf(CurrentValue());
}

bool CEnumParameter::IsPossibleValue(LONG value)
{
    // Compares the full number without the mask, unlike Find: on an 8-bit enumeration with an
    // entry 5, 0x105 is not possible here although LabelOf would find it.
    for (const CPossibleEnumValue* entry : m_values)
        if (entry->m_value == value)
            return true;
    return false;
}

LONG CEnumParameter::GetCurrentValueIndex()
{
    // With entries 1, 5, 9 and a current value of 5 the result is 1. A result of 0 means either
    // the first entry or no match.
    const ULONG current = CurrentValue() & m_valueMask;
    for (std::size_t i = 0; i < m_values.size(); ++i)
        if (static_cast<ULONG>(m_values[i]->m_value) == current)
            return static_cast<LONG>(i);
    return 0;
}

LONG CEnumParameter::GetPossibleValueCount()
{
    return static_cast<LONG>(m_values.size());
}

void CEnumParameter::SetDefaultValue(LONG value)
{
    m_defaultValue = value;
    m_hasDefault = true;
}

void CEnumParameter::ResetToDefault()
{
    // An explicit default is written without checking that it is in the list. Without one the
    // first entry is used, so the order of adding matters; with neither, the stored number stays
    // as it is.
    if (m_hasDefault)
        Write(static_cast<ULONG>(m_defaultValue));
    else if (!m_values.empty())
        Write(static_cast<ULONG>(m_values.front()->m_value));
}

_bstr_t CEnumParameter::GetEngineeringValue()
{
    return GetValueWrapper()->GetString(kWholeValue);
}

bool CEnumParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error)
{
    if (text.length() == 0)
    {
        error = GetText(_bstr_t(u"ENUMPARAMETER_EMPTY_STRING"));
        return false;
    }
    try
    {
        // Parsing and lookup both come before the write, so text that is no number or names no
        // entry leaves the stored value alone. With entries 1 and 2, "2" is written and "3" is
        // refused as not defined.
        const ULONG value = Parse(text, m_type);
        if (Find(value) == nullptr)
        {
            error = GetText(_bstr_t(u"ENUMPARAMETER_VALUE_NOT_DEFINED"));
            return false;
        }
        Write(value);
        // Marked only after Write has returned, so a write that throws does not set this state.
        // For other type codes this method leaves m_valueState alone.
        if (m_type == EEnum8)
            m_valueState = ParameterValueState_SetFromText;
        return true;
    }
    catch (...)
    {
        error = GetText(_bstr_t(u"ENUMPARAMETER_INVALID_VALUE"));
        return false;
    }
}

bool CEnumParameter::EvaluateRelations()
{
    // The caller gets the result of the relations only; a failed validation is logged but does not
    // turn it into false.
    const bool result = RunForwardRelations();
    if (HasValidator())
    {
        _bstr_t message(u"");
        if (!Validate(message))
            GetLogger()->Log(message);
    }
    return result;
}

CEnum8Parameter::CEnum8Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CEnumParameter(description, memory, 60, 0xFF)
{
}

bool CEnum8Parameter::GetPossibleValueAt(LONG index, BYTE& value)
{
    // Indexes count from 0: with three entries 0 to 2 succeed, while 3 and -1 return false and
    // leave value untouched. The GetPossibleValueAt methods of the other classes follow the same
    // rule.
    if (index < 0 || index >= GetPossibleValueCount())
        return false;
    value = static_cast<BYTE>(m_values[static_cast<std::size_t>(index)]->m_value);
    return true;
}

CEnum16Parameter::CEnum16Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CEnumParameter(description, memory, 61, 0xFFFF)
{
}

bool CEnum16Parameter::GetPossibleValueAt(LONG index, USHORT& value)
{
    if (index < 0 || index >= GetPossibleValueCount())
        return false;
    value = static_cast<USHORT>(m_values[static_cast<std::size_t>(index)]->m_value);
    return true;
}

// With all bits set in the mask, lookups compare the whole number. CEnum32Parameter can therefore
// reuse this class and pass just another type code.
CEnum24Parameter::CEnum24Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, ULONG typeCode)
    : CEnumParameter(description, memory, typeCode, 0xFFFFFFFF)
{
}

bool CEnum24Parameter::GetPossibleValueAt(LONG index, ULONG& value)
{
    if (index < 0 || index >= GetPossibleValueCount())
        return false;
    value = static_cast<ULONG>(m_values[static_cast<std::size_t>(index)]->m_value);
    return true;
}

CEnum32Parameter::CEnum32Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CEnum24Parameter(description, memory, 63)
{
}

// ---- Bit enumeration -----------------------------------------------------------------------------

CBitEnumParameter::CBitEnumParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory,
                                     ULONG typeCode)
    : CPrimitiveParameter(description, memory), m_width(WidthOf(typeCode))
{
    m_type = typeCode;
    m_wrapperStorage.Make(typeCode, memory, GetId());
}

CBitEnumParameter::~CBitEnumParameter()
{
    ClearPossibleValues();
    m_wrapperStorage.Destroy(m_width);
}

void CBitEnumParameter::AddPossibleValue(BYTE bitValue, const _bstr_t& label, const _bstr_t& help)
{
    m_bits.Own().Add(bitValue, label, help);
}

void CBitEnumParameter::ClearPossibleValues()
{
    m_bits.Clear();
}

LONG CBitEnumParameter::GetBitCount()
{
    return static_cast<LONG>(m_bits.size());
}

void CBitEnumParameter::SetDefaultValue(LONG value)
{
    m_defaultValue = value;
    m_hasDefault = true;
}

void CBitEnumParameter::SetPresentation(LONG presentation)
{
    m_presentation = presentation;
}

const CPossibleEnumValue* CBitEnumParameter::Find(ULONG bitValue) const
{
    // No mask here, so bits above the parameter's width in the argument make the lookup fail
    // instead of being dropped.
    for (const CPossibleEnumValue* bit : m_bits)
        if (static_cast<ULONG>(bit->m_value) == bitValue)
            return bit;
    return nullptr;
}

_bstr_t CBitEnumParameter::GetBitLabel(ULONG bitValue)
{
    const CPossibleEnumValue* bit = Find(bitValue);
    return bit != nullptr ? bit->m_label : kUnknownValue;
}

_bstr_t CBitEnumParameter::GetBitHelp(ULONG bitValue)
{
    const CPossibleEnumValue* bit = Find(bitValue);
    return bit != nullptr ? bit->m_help : kUnknownValue;
}

LONG CBitEnumParameter::GetBitValueAt(LONG index)
{
    if (index < 0 || index >= GetBitCount())
        throw std::runtime_error("Invalid index");
    return m_bits[static_cast<std::size_t>(index)]->m_value;
}

LONG CBitEnumParameter::GetBitStatus(ULONG bitValue)
{
    const CPossibleEnumValue* bit = Find(bitValue);
    return bit != nullptr ? bit->m_status : 2;
}

void CBitEnumParameter::SetBitStatus(ULONG bitValue, LONG status)
{
    // Looks in the current list first, so an unknown bit or an unchanged status returns before Own
    // would make a needless copy of a shared list.
    const CPossibleEnumValue* shown = Find(bitValue);
    if (shown == nullptr || shown->m_status == status)
        return;
    // Searches again because Own may have switched to a copy; shown would then still point into
    // the old list, which other parameters may be reading.
    for (CPossibleEnumValue* bit : m_bits.Own().m_entries)
        if (static_cast<ULONG>(bit->m_value) == bitValue)
        {
            bit->m_status = status;
            return;
        }
}

void CBitEnumParameter::Write(ULONG value)
{
    WriteValue(*GetValueWrapper(), m_type, value);
}

void CBitEnumParameter::ResetToDefault()
{
    // Always writes, unlike the plain enumeration, which leaves the value alone when it has
    // neither a default nor entries.
    Write(m_hasDefault ? static_cast<ULONG>(m_defaultValue) : 0);
}

_bstr_t CBitEnumParameter::GetEngineeringValue()
{
    return GetValueWrapper()->GetString(kWholeValue);
}

bool CBitEnumParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error)
{
    if (text.length() == 0)
    {
        error = GetText(_bstr_t(u"ENUMPARAMETER_EMPTY_STRING"));
        return false;
    }
    try
    {
        // There is no lookup between parsing and writing, so the number may combine several bits:
        // "5" stores bits 1 and 4 together.
        Write(Parse(text, m_type));
        return true;
    }
    catch (...)
    {
        error = GetText(_bstr_t(u"ENUMPARAMETER_INVALID_VALUE"));
        return false;
    }
}

CBitEnum8Parameter::CBitEnum8Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CBitEnumParameter(description, memory, 70)
{
}

bool CBitEnum8Parameter::GetPossibleValueAt(LONG index, BYTE& value)
{
    if (index < 0 || index >= GetBitCount())
        return false;
    value = static_cast<BYTE>(m_bits[static_cast<std::size_t>(index)]->m_value);
    return true;
}

CBitEnum16Parameter::CBitEnum16Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CBitEnumParameter(description, memory, 71)
{
}

CBitEnum24Parameter::CBitEnum24Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CBitEnumParameter(description, memory, 72)
{
}

CBitEnum32Parameter::CBitEnum32Parameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CBitEnumParameter(description, memory, 73)
{
}

bool CBitEnum32Parameter::GetPossibleValueAt(LONG index, ULONG& value)
{
    if (index < 0 || index >= GetBitCount())
        return false;
    value = static_cast<ULONG>(m_bits[static_cast<std::size_t>(index)]->m_value);
    return true;
}
