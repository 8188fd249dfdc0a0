/*
 * Answers the questions of each value kind through an object without data of its own, to which the
 * caller passes the parameter on every call. A call enters through one of the four accessor
 * functions at the end, reaches the kind's class and is cast there to the concrete parameter class
 * that does the work. The casts are not checked at run time, so the caller must match the kind to
 * the parameter first. Ranges are addressed by index here, which the helpers turn into a walk
 * along the parameter's linked list.
 */
#include "DeviceModel/Parameters/ParameterKinds.h"

#include "Contracts/ParameterTypes.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"

#include <stdexcept>

namespace
{
// Each kind is handed out by its own class with the parameter itself: the
// parameter is of that class.
CNumericParameter& Numeric(IPrimitiveParameter& parameter) { return static_cast<CNumericParameter&>(parameter); }
CEnumParameter& Enum(IPrimitiveParameter& parameter) { return static_cast<CEnumParameter&>(parameter); }
CBitEnumParameter& BitEnum(IPrimitiveParameter& parameter) { return static_cast<CBitEnumParameter&>(parameter); }

// The range at `index` (a list of a handful), or null beyond the list.
const CNumericRange* RangeAt(IPrimitiveParameter& parameter, LONG index)
{
    // Each step moves one range on and stops early at the end of the list. With two ranges, index
    // 1 takes one step to the second; index 2 takes two steps, ends on null and so reports that
    // there is none.
    const CNumericRange* range = Numeric(parameter).GetRanges();
    for (LONG n = 0; range != nullptr && n < index; ++n)
        range = range->m_pNext;
    // A negative index never enters the loop and would otherwise give the first range, so it is
    // turned into null here.
    return index < 0 ? nullptr : range;
}

// Turns a missing range into std::out_of_range, so its callers can use the reference without a
// test of their own. A parameter without ranges throws for index 0 too.
const CNumericRange& RequireRange(IPrimitiveParameter& parameter, LONG index)
{
    const CNumericRange* range = RangeAt(parameter, index);
    if (range == nullptr)
        throw std::out_of_range("Invalid range index");
    return *range;
}

class CNumericKind final : public INumericKind
{
public:
    _bstr_t GetMinimumText(IPrimitiveParameter& parameter) const override
    {
        return Numeric(parameter).GetMinimumText();
    }
    _bstr_t GetMaximumText(IPrimitiveParameter& parameter) const override
    {
        return Numeric(parameter).GetMaximumText();
    }
    LONG GetRangeCount(IPrimitiveParameter& parameter) const override
    {
        // Counts by walking the list on each call; a null list gives 0. Valid indexes for the
        // other range calls run from 0 to this count minus 1.
        LONG count = 0;
        for (const CNumericRange* range = Numeric(parameter).GetRanges(); range != nullptr; range = range->m_pNext)
            ++count;
        return count;
    }
    bool IsRangeUnlimited(IPrimitiveParameter& parameter, LONG index) const override
    {
        const CNumericRange& range = RequireRange(parameter, index);
        // Both ends must hold their no-limit constants: a range open at one end only still counts
        // as limited.
        return range.m_minimum == kNoLowerLimit && range.m_maximum == kNoUpperLimit;
    }
    _bstr_t RangeLimitText(IPrimitiveParameter& parameter, LONG index, bool maximum) const override
    {
        // The index is resolved before the text is formatted, so a bad index throws and no text is
        // made.
        return Numeric(parameter).RangeLimitText(RequireRange(parameter, index), maximum);
    }
    bool IsFullRange(IPrimitiveParameter& parameter) const override { return Numeric(parameter).IsFullRange(); }
    bool ValidateValue(IPrimitiveParameter& parameter, _bstr_t& message) const override
    {
        return Numeric(parameter).ValidateValue(message);
    }
    const _bstr_t& GetDisplayFormat(IPrimitiveParameter& parameter) const override
    {
        return Numeric(parameter).GetDisplayFormat();
    }
    const _bstr_t& GetEditFormat(IPrimitiveParameter& parameter) const override
    {
        return Numeric(parameter).GetEditFormat();
    }
};

class CEnumKind final : public IEnumKind
{
public:
    LONG GetPossibleValueCount(IPrimitiveParameter& parameter) const override
    {
        return Enum(parameter).GetPossibleValueCount();
    }

    // The typed getters write to a reference of their own width, hence the locals in the narrow
    // cases. There `value` is overwritten even when the result is false, so read it only after
    // true.
    bool PossibleValueAt(IPrimitiveParameter& parameter, LONG index, ULONG& value) const override
    {
        // The type code names the class: the factory makes each code's own.
        switch (parameter.GetType())
        {
        case EEnum8:
        {
            BYTE byte = 0;
            const bool found = static_cast<CEnum8Parameter&>(parameter).GetPossibleValueAt(index, byte);
            value = byte;
            return found;
        }
        case EEnum16:
        {
            // USHORT is unsigned, so an entry 0xFFFF widens to 65535 and not to a negative
            // number's bit pattern.
            USHORT word = 0;
            const bool found = static_cast<CEnum16Parameter&>(parameter).GetPossibleValueAt(index, word);
            value = word;
            return found;
        }
        default:
            return static_cast<CEnum24Parameter&>(parameter).GetPossibleValueAt(index, value);
        }
    }

    _bstr_t LabelOf(IPrimitiveParameter& parameter, ULONG value) const override { return Enum(parameter).LabelOf(value); }
    _bstr_t HelpOf(IPrimitiveParameter& parameter, ULONG value) const override { return Enum(parameter).HelpOf(value); }
    LONG GetCurrentValueIndex(IPrimitiveParameter& parameter) const override
    {
        return Enum(parameter).GetCurrentValueIndex();
    }
    _bstr_t GetCurrentValueLabel(IPrimitiveParameter& parameter) const override
    {
        return Enum(parameter).GetCurrentValueLabel();
    }
};

class CBitEnumKind final : public IBitEnumKind
{
public:
    LONG GetBitCount(IPrimitiveParameter& parameter) const override { return BitEnum(parameter).GetBitCount(); }
    LONG GetBitValueAt(IPrimitiveParameter& parameter, LONG index) const override
    {
        return BitEnum(parameter).GetBitValueAt(index);
    }

    // Entries can be read for two widths, 8 and 32 bits. The 8-bit one passes through a BYTE and
    // is widened; the 32-bit one is written straight into `bit`.
    bool PossibleBitAt(IPrimitiveParameter& parameter, LONG index, ULONG& bit) const override
    {
        // The type code names the class, as above.
        if (parameter.GetType() == EBitEnum8)
        {
            BYTE small = 0;
            const bool found = static_cast<CBitEnum8Parameter&>(parameter).GetPossibleValueAt(index, small);
            bit = small;
            return found;
        }
        if (parameter.GetType() == EBitEnum32)
            return static_cast<CBitEnum32Parameter&>(parameter).GetPossibleValueAt(index, bit);
        // For the other widths `bit` is left as the caller set it, and false comes back even for
        // an index below GetBitCount.
        return false;
    }

    _bstr_t GetBitLabel(IPrimitiveParameter& parameter, ULONG bit) const override
    {
        return BitEnum(parameter).GetBitLabel(bit);
    }
    _bstr_t GetBitHelp(IPrimitiveParameter& parameter, ULONG bit) const override
    {
        return BitEnum(parameter).GetBitHelp(bit);
    }
    LONG GetBitStatus(IPrimitiveParameter& parameter, ULONG bit) const override
    {
        return BitEnum(parameter).GetBitStatus(bit);
    }
    LONG GetPresentation(IPrimitiveParameter& parameter) const override
    {
        return BitEnum(parameter).GetPresentation();
    }
};

class CTextKind final : public ITextKind
{
public:
    LONG GetLength(IPrimitiveParameter& parameter) const override
    {
        // Valid for the string classes alone, since the cast trusts the caller's choice of kind; a
        // date parameter, for instance, must not be passed here.
        return static_cast<CStringParameter&>(parameter).GetLength();
    }
};
} // namespace

// The object is built at the first call, once even when threads race for it, and then lives until
// the process ends. Callers may therefore keep the reference, and since the class adds no data,
// sharing it between memories mixes nothing up. The three accessors below work the same way.
const INumericKind& NumericKind()
{
    static const CNumericKind kind;
    return kind;
}

const IEnumKind& EnumKind()
{
    static const CEnumKind kind;
    return kind;
}

const IBitEnumKind& BitEnumKind()
{
    static const CBitEnumKind kind;
    return kind;
}

const ITextKind& TextKind()
{
    static const CTextKind kind;
    return kind;
}
