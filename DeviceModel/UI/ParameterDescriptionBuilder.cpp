/*
 * Turns a parameter of the bound memory into the attributes and child elements that a control
 * shows. DescribeInto starts from the defaults of Template, lets FillDescription add what all
 * parameters have in common and FillPrimitive what depends on the value type, then lowers
 * "available" and "enabled" where its own rules ask for it. The caller's element receives the
 * result only when it is complete; a failure on the way is logged and leaves the element empty.
 * GetDescriptionKind sorts by the same ranges of type codes as FillPrimitive, so a change to the
 * ranges concerns both.
 */
#include "DeviceModel/UI/ParameterDescriptionBuilder.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/DateParameter.h"
#include "DeviceModel/UI/ElementText.h"
#include "DeviceModel/Parameters/ParameterTime.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/ParameterTypes.h"

#include <cstdio>
#include <ctime>
#include <typeinfo>

namespace
{
constexpr WCHAR kEmpty[] = u"<ControlData />";

// The element every description starts from: the common attributes in the
// order the controls' template gives, with their defaults.
CElementText Template()
{
    // FillDescription sets most of these again with the parameter's data. "type" and "dynamic"
    // keep their defaults in this builder's own code: the value type goes to "valueType" and a
    // dynamic value is marked by "refreshing".
    CElementText element(u"ControlData");
    for (const char16_t* name : {u"tag", u"name", u"label", u"type", u"value", u"unit"})
        element.Set(name, std::u16string_view());
    element.Set(u"dynamic", u"0");
    element.Set(u"available", u"1");
    element.Set(u"enabled", u"1");
    element.Set(u"modified", u"0");
    return element;
}

_bstr_t Format(const char* format, int a, int b, int c, int d = 0)
{
    // Four int values of at most 11 characters plus separators fit into 64. A format with three
    // conversions, such as the date's, leaves the fourth argument unused, which printf allows.
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return _bstr_t(text);
}

// The element's one "Validator": range kind 1 "numericRange_double", any other "numericRange".
void SetValidator(CElementText& element, LONG rangeKind, const _bstr_t& minimum, const _bstr_t& maximum)
{
    CElementText& validator = element.Child(u"Validator");
    validator.Set(u"type", rangeKind == 1 ? u"numericRange_double" : u"numericRange");
    validator.Set(u"min", minimum);
    validator.Set(u"max", maximum);
}

_bstr_t HandlingName(LONG handling)
{
    switch (handling)
    {
    case ParameterHandling_Read:
        return _bstr_t(u"ParameterHandlingRead");
    case ParameterHandling_Write:
        return _bstr_t(u"ParameterHandlingWrite");
    case ParameterHandling_ReadWrite:
        return _bstr_t(u"ParameterHandlingBoth");
    default:
        return _bstr_t(u"ParameterHandlingNone");
    }
}

_bstr_t BitStatusName(LONG status)
{
    if (status == 1)
        return _bstr_t(u"warning");
    if (status == 2)
        return _bstr_t(u"error");
    // Any status other than 1 and 2 counts as "ok".
    return _bstr_t(u"ok");
}

// The facet of the kind the type code names. A parameter whose class does not
// answer it fails as the cast of a reference would (std::bad_cast).
template <class TFacet>
TFacet RequireKind(TFacet facet)
{
    // Within DescribeInto this ends in the catch block, so the whole description is dropped rather
    // than written without its type data; direct callers of FillDescription get the exception.
    if (!facet)
        throw std::bad_cast();
    return facet;
}
} // namespace

// A null memory is accepted: DescribeInto and GetDescriptionKind test for it on each call, and
// SetMemory can supply or exchange it later.
CParameterDescriptionBuilder::CParameterDescriptionBuilder(IVirtualMemory* memory)
    : m_pMemory(memory), m_clock(&CurrentParameterTime)
{
}

_bstr_t CParameterDescriptionBuilder::ValueTypeName(ULONG valueType)
{
    // The leading :: selects the free function; without it the member would call itself.
    return _bstr_t(::ValueTypeName(valueType));
}

_bstr_t CParameterDescriptionBuilder::ParameterTypeName(LONG kind)
{
    switch (kind)
    {
    case EPrimitive:
        return _bstr_t(u"EPrimitive");
    case EReferenceArray:
        return _bstr_t(u"EReferenceArray");
    case EValueStruct:
        return _bstr_t(u"EValueStruct");
    case EReferenceStruct:
        return _bstr_t(u"EReferenceStruct");
    default:
        return _bstr_t(u"EUnspecifiedParameterType");
    }
}

_bstr_t CParameterDescriptionBuilder::TimestampText(LONGLONG seconds)
{
    // Only the time of day survives: 3661 seconds give hour 1, minute 1 and second 1, each padded
    // with blanks to four characters, and the same time a day later gives the same text.
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    // gmtime_r answers null when the year cannot be represented; the fields are then cleared and
    // the text shows four zeros.
    if (gmtime_r(&time, &fields) == nullptr)
        fields = std::tm{};
    return Format("%4d%4d%4d%4d", fields.tm_hour, fields.tm_min, fields.tm_sec, 0);
}

bool CParameterDescriptionBuilder::IsOutdated(IParameter& parameter)
{
    // With the interval at 10, a value changed at 100 is still current at 110 (10 > 10 is false)
    // and outdated at 111. A time stamp ahead of the clock gives a negative age and is never
    // outdated.
    return m_clock() - parameter.GetTimeOfLastChange() > static_cast<LONGLONG>(m_cyclicInterval);
}

_bstr_t CParameterDescriptionBuilder::GetParameterDescription(ULONG parameterId, bool enabled)
{
    CElementText element(u"ControlData");
    DescribeInto(parameterId, enabled, element);
    return element.IsEmpty() ? _bstr_t(kEmpty) : element.Bstr();
}

// Every return answers true, also for a missing memory, an unknown id or a logged failure; those
// cases show only in the element, which stays empty.
bool CParameterDescriptionBuilder::DescribeInto(ULONG parameterId, bool enabled, CElementText& element)
{
    element = CElementText(u"ControlData");
    if (m_pMemory == nullptr)
        return true;
    try
    {
        IParameter* parameter = m_pMemory->GetParameter(parameterId);
        if (parameter == nullptr)
            return true;
        // The description grows in a local object and is moved out at the end, so a failure
        // halfway never leaves a partly filled element with the caller.
        CElementText description = Template();
        const bool online = m_pMemory->IsOnline();
        // A parameter that does not check availability keeps available='1', whatever its age or
        // its value-available flag; so does every parameter of an offline memory.
        const bool checked = parameter->ChecksAvailability();
        if (online && checked && IsOutdated(*parameter))
            description.Set(u"available", u"0");
        FillDescription(description, *parameter);
        // The flag can only switch off: with enabled true, a read-only parameter keeps the "0"
        // that FillPrimitive gave it.
        if (!enabled)
            description.Set(u"enabled", u"0");
        IPrimitiveParameter* primitive = parameter->AsPrimitive();
        if (primitive != nullptr && !primitive->IsAvailable() && online && checked)
            description.Set(u"available", u"0");
        element = std::move(description);
        return true;
    }
    catch (...)
    {
        LogCurrentException(_bstr_t(u""), KR70_POSITION(u"CParameterDescriptionBuilder::GetParameterDescription"));
    }
    return true;
}

_bstr_t CParameterDescriptionBuilder::GetParameterDescription(ULONG parameterId, LONG& descriptionKind)
{
    // The kind comes from a lookup of its own, so it is set even when the description turns out
    // empty.
    descriptionKind = GetDescriptionKind(parameterId);
    return GetParameterDescription(parameterId, true);
}

void CParameterDescriptionBuilder::FillDescription(IXMLDOMElementPtr element, IParameter& parameter)
{
    // The parameter is read completely before the DOM element is touched, so a failure while
    // reading leaves that element as it was. Template is not used here, so the defaults for
    // "available" and the like are not written.
    CElementText description(u"ControlData");
    FillDescription(description, parameter);
    description.ApplyTo(element);
}

void CParameterDescriptionBuilder::FillDescription(CElementText& element, IParameter& parameter)
{
    const _bstr_t id = CConversions::to_string(parameter.GetId());
    element.Set(u"tag", id);
    element.Set(u"parameterID", id);
    element.Set(u"name", parameter.GetName());
    element.Set(u"label", GetText(parameter.GetLabel()));
    element.Set(u"value", parameter.GetEngineeringValue());
    element.Set(u"unit", parameter.GetUnitText());
    const _bstr_t help = parameter.GetHelp();
    if (help.length() > 0)
        element.Set(u"tooltip", GetText(help));
    IPrimitiveParameter* primitive = parameter.AsPrimitive();
    // Only a primitive parameter with a value wrapper can count as modified; the comparison covers
    // the whole value, not a part of it.
    const bool modified = primitive != nullptr && parameter.GetValueWrapper() != nullptr &&
                          !parameter.GetValueWrapper()->IsUnchanged(kWholeValue);
    element.Set(u"modified", modified ? u"1" : u"0");
    element.Set(u"timestamp", TimestampText(parameter.GetTimeOfLastChange()));
    element.Set(u"parameterType", ParameterTypeName(parameter.GetKind()));
    // This comes after the common attributes because FillPrimitive replaces some of them, such as
    // "value" for a date.
    if (parameter.GetKind() == EPrimitive && primitive != nullptr)
        FillPrimitive(element, *primitive);
}

// The type is matched by ranges of codes, so the tests rely on the codes of one family lying next
// to each other in ascending order.
void CParameterDescriptionBuilder::FillPrimitive(CElementText& element, IPrimitiveParameter& parameter)
{
    if (parameter.IsDynamic() && m_pMemory != nullptr && m_pMemory->IsOnline())
        element.Set(u"refreshing", u"1");
    element.Set(u"handling", HandlingName(parameter.GetHandling()));
    if (parameter.GetHandling() == ParameterHandling_Read)
        element.Set(u"enabled", u"0");
    element.Set(u"visible", parameter.IsVisible() ? u"1" : u"0");
    const ULONG type = parameter.GetType();
    element.Set(u"valueType", ValueTypeName(type));

    if (IsNumericParameterType(type))
    {
        const CNumericFacet numeric = RequireKind(parameter.AsNumeric());
        const _bstr_t minimum = numeric.GetMinimumText();
        const _bstr_t maximum = numeric.GetMaximumText();
        element.Set(u"min", minimum);
        element.Set(u"max", maximum);
        // Floating-point types use the double range. Another numeric type does so only when its
        // display format contains an "f": "%5.2f" gives kind 1 and "numericRange_double", "%d"
        // gives kind 0 and "numericRange".
        LONG rangeKind = 1;
        if (type != EFloat && type != EDouble)
        {
            const _bstr_t format = numeric.GetDisplayFormat();
            const WCHAR* text = static_cast<const WCHAR*>(format);
            bool hasF = false;
            // The null test covers a format text without a buffer, which then counts as having no
            // "f".
            for (const WCHAR* c = text; c != nullptr && *c != 0; ++c)
                hasF = hasF || *c == u'f';
            rangeKind = hasF ? 1 : 0;
        }
        SetValidator(element, rangeKind, minimum, maximum);
    }
    else if (type >= EEnum8 && type <= EEnum32)
    {
        const CEnumFacet enumeration = RequireKind(parameter.AsEnum());
        const LONG count = enumeration.GetPossibleValueCount();
        // The collection is created with the first value that can be read, so an enumeration
        // without one gets no "ChoiceCollection" at all.
        CElementText* collection = nullptr;
        for (LONG n = 0; n < count; ++n)
        {
            ULONG value = 0;
            if (!enumeration.PossibleValueAt(n, value))
                continue;
            // The two conversions differ only for large values: 0xFFFFFFFF becomes -1 as an int
            // but 4294967295 as an unsigned number.
            const _bstr_t tag =
                type <= EEnum16 ? CConversions::to_string(static_cast<int>(value)) : CConversions::to_string(value);
            // A value whose help key is empty has no help text: its choice gets no tooltip.
            const _bstr_t help = enumeration.HelpOf(value);
            if (collection == nullptr)
                collection = &element.Child(u"ChoiceCollection");
            CElementText& choice = collection->Append(u"Choice");
            choice.Set(u"caption", GetText(enumeration.LabelOf(value)));
            choice.Set(u"tag", tag);
            if (help.length() > 0)
                choice.Set(u"tooltip", GetText(help));
        }
        element.Set(u"selectedIndex", CConversions::to_string(static_cast<int>(enumeration.GetCurrentValueIndex())));
    }
    else if (type >= EBitEnum8 && type <= EBitEnum32)
    {
        const CBitEnumFacet bits = RequireKind(parameter.AsBitEnum());
        const LONG count = bits.GetBitCount();
        for (LONG n = 0; n < count; ++n)
        {
            const ULONG bit = static_cast<ULONG>(bits.GetBitValueAt(n));
            const _bstr_t help = bits.GetBitHelp(bit);
            CElementText& entry = element.Child(u"BitEnumeratorList").Append(u"BitEnumerator");
            entry.Set(u"label", GetText(bits.GetBitLabel(bit)));
            entry.Set(u"value", CConversions::to_string(bit));
            // Unlike a choice, a bit always gets a "tooltip", which is empty when it has no help
            // text.
            entry.Set(u"tooltip", help.length() > 0 ? GetText(help) : _bstr_t(u""));
            entry.Set(u"status", BitStatusName(bits.GetBitStatus(bit)));
        }
    }
    else if (type >= EPackedAscii && type <= EBitString)
    {
        const CTextFacet text = RequireKind(parameter.AsText());
        element.Set(u"stringLength", CConversions::to_string(static_cast<ULONG>(text.GetLength())));
    }
    else if (type == EDate)
    {
        IValueWrapper* value = parameter.AsParameter().GetValueWrapper();
        // Replaces the engineering value that FillDescription wrote with year, month and day:
        // 2024, 3 and 7 give "2024-03-07".
        element.Set(u"value",
            Format("%04d-%02d-%02d", value->GetYear(kWholeValue), value->GetMonth(kWholeValue),
                   value->GetDay(kWholeValue)));
    }
    else if (type == ETime)
    {
        element.Set(u"value", parameter.AsParameter().GetEngineeringValue());
    }
    else if (type < EIndex8 || type > EIndex32)
    {
        // Index types are left out on purpose of the condition above and get no further data; any
        // other code not matched so far goes to the hook.
        AddCustomTypeData(parameter, element);
    }
}

// Follows the branches of FillPrimitive without building anything, and answers
// DescriptionKind_None for a missing memory or an unknown id.
LONG CParameterDescriptionBuilder::GetDescriptionKind(ULONG parameterId)
{
    if (m_pMemory == nullptr)
        return DescriptionKind_None;
    IParameter* parameter = m_pMemory->GetParameter(parameterId);
    if (parameter == nullptr)
        return DescriptionKind_None;
    const LONG kind = parameter->GetKind();
    if (kind == EPrimitive)
    {
        IPrimitiveParameter* primitive = parameter->AsPrimitive();
        if (primitive == nullptr)
            return DescriptionKind_None;
        const ULONG type = primitive->GetType();
        if (IsNumericParameterType(type))
            return DescriptionKind_Numeric;
        if (type >= EPackedAscii && type <= EBitString)
            return DescriptionKind_String;
        // Index types share the enumeration kind, although FillPrimitive writes no choices for
        // them.
        if ((type >= EIndex8 && type <= EIndex32) || (type >= EEnum8 && type <= EEnum32))
            return DescriptionKind_Enumeration;
        if (type >= EBitEnum8 && type <= EBitEnum32)
            return DescriptionKind_BitEnumeration;
        if (type == EDate || type == ETime)
            return DescriptionKind_DateOrTime;
        return GetCustomDescriptionKind(*primitive);
    }
    // Arrays and structures of every sort, and parameters of unspecified type, share one kind.
    if (kind == EUnspecifiedParameterType || (kind >= EReferenceArray && kind <= EReferenceStruct))
        return DescriptionKind_Structured;
    return DescriptionKind_None;
}

// Reached for the same type codes as GetCustomDescriptionKind, so a derived class that adds a
// value type normally overrides both. Without an override the element keeps the attributes already
// written.
void CParameterDescriptionBuilder::AddCustomTypeData(IPrimitiveParameter&, CElementText&) {}

LONG CParameterDescriptionBuilder::GetCustomDescriptionKind(IPrimitiveParameter&)
{
    return DescriptionKind_None;
}
