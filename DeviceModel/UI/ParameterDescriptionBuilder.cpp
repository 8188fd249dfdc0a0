#include "DeviceModel/UI/ParameterDescriptionBuilder.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/DateParameter.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/UI/LayoutDescriptionWriter.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/ParameterTime.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/XMLLoaderImpl.h"
#include "Contracts/ParameterTypes.h"

#include <cstdio>
#include <optional>
#include <ctime>

namespace
{
constexpr WCHAR kTemplate[] = u"<ControlData tag='' name='' label='' type='' value='' unit='' dynamic='0' "
                              u"available='1' enabled='1' modified='0' />";
constexpr WCHAR kEmpty[] = u"<ControlData />";

void Set(IXMLDOMElementPtr element, const WCHAR* name, const _bstr_t& value)
{
    element->setAttribute(_bstr_t(name), _variant_t(value));
}

_bstr_t Format(const char* format, int a, int b, int c, int d = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return _bstr_t(text);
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
    return _bstr_t(u"ok");
}

// The n-th possible value of an enumeration with the accessor of its width.
bool PossibleValueAt(CEnumParameter& parameter, ULONG type, LONG index, ULONG& value)
{
    if (type == EEnum8)
    {
        BYTE byte = 0;
        const bool found = static_cast<CEnum8Parameter&>(parameter).GetPossibleValueAt(index, byte);
        value = byte;
        return found;
    }
    if (type == EEnum16)
    {
        USHORT word = 0;
        const bool found = static_cast<CEnum16Parameter&>(parameter).GetPossibleValueAt(index, word);
        value = word;
        return found;
    }
    return static_cast<CEnum24Parameter&>(parameter).GetPossibleValueAt(index, value);
}
} // namespace

CParameterDescriptionBuilder::CParameterDescriptionBuilder(IVirtualMemory* memory)
    : m_pMemory(memory), m_clock(&CurrentParameterTime)
{
}

_bstr_t CParameterDescriptionBuilder::ValueTypeName(ULONG valueType)
{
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
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (gmtime_r(&time, &fields) == nullptr)
        fields = std::tm{};
    return Format("%4d%4d%4d%4d", fields.tm_hour, fields.tm_min, fields.tm_sec, 0);
}

bool CParameterDescriptionBuilder::IsOutdated(IParameter& parameter)
{
    return m_clock() - parameter.GetTimeOfLastChange() > static_cast<LONGLONG>(m_cyclicInterval);
}

_bstr_t CParameterDescriptionBuilder::GetParameterDescription(ULONG parameterId, bool enabled)
{
    _bstr_t result(kEmpty);
    if (m_pMemory == nullptr)
        return result;
    try
    {
        IParameter* parameter = m_pMemory->GetParameter(parameterId);
        if (parameter == nullptr)
            return result;
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(_bstr_t(kTemplate), false);
        // The template's root is its one ControlData element.
        IXMLDOMElementPtr element = document->GetdocumentElement();
        const bool online = m_pMemory->IsOnline();
        auto* base = dynamic_cast<CParameterBase*>(parameter);
        const bool checked = base == nullptr || base->m_checkAvailability;
        if (online && checked && IsOutdated(*parameter))
            Set(element, u"available", _bstr_t(u"0"));
        FillDescription(element, *parameter);
        if (!enabled)
            Set(element, u"enabled", _bstr_t(u"0"));
        auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
        if (primitive != nullptr && !primitive->m_available && online && checked)
            Set(element, u"available", _bstr_t(u"0"));
        result = element->Getxml();
    }
    catch (...)
    {
        LogCurrentException(_bstr_t(u""), KR70_POSITION(u"CParameterDescriptionBuilder::GetParameterDescription"));
        result = _bstr_t(kEmpty);
    }
    return result;
}

_bstr_t CParameterDescriptionBuilder::GetParameterDescription(ULONG parameterId, LONG& descriptionKind)
{
    descriptionKind = GetDescriptionKind(parameterId);
    return GetParameterDescription(parameterId, true);
}

void CParameterDescriptionBuilder::FillDescription(IXMLDOMElementPtr element, IParameter& parameter)
{
    const _bstr_t id = CConversions::to_string(parameter.GetId());
    Set(element, u"tag", id);
    Set(element, u"parameterID", id);
    Set(element, u"name", parameter.GetName());
    Set(element, u"label", GetText(parameter.GetLabel()));
    Set(element, u"value", parameter.GetEngineeringValue());
    Set(element, u"unit", parameter.GetUnitText());
    const _bstr_t help = parameter.GetHelp();
    if (help.length() > 0)
        Set(element, u"tooltip", GetText(help));
    auto* primitive = dynamic_cast<CPrimitiveParameter*>(&parameter);
    const bool modified = primitive != nullptr && primitive->GetValueWrapper() != nullptr &&
                          !primitive->GetValueWrapper()->IsUnchanged(kWholeValue);
    Set(element, u"modified", _bstr_t(modified ? u"1" : u"0"));
    Set(element, u"timestamp", TimestampText(parameter.GetTimeOfLastChange()));
    Set(element, u"parameterType", ParameterTypeName(parameter.GetKind()));
    if (parameter.GetKind() == EPrimitive && primitive != nullptr)
        FillPrimitive(element, *primitive);
}

void CParameterDescriptionBuilder::FillPrimitive(IXMLDOMElementPtr element, CPrimitiveParameter& parameter)
{
    if (parameter.m_dynamic && m_pMemory != nullptr && m_pMemory->IsOnline())
        Set(element, u"refreshing", _bstr_t(u"1"));
    Set(element, u"handling", HandlingName(parameter.m_handling));
    if (parameter.m_handling == ParameterHandling_Read)
        Set(element, u"enabled", _bstr_t(u"0"));
    Set(element, u"visible", _bstr_t(parameter.m_visible ? u"1" : u"0"));
    const ULONG type = parameter.GetType();
    Set(element, u"valueType", ValueTypeName(type));

    if (IsNumericParameterType(type))
    {
        auto& numeric = dynamic_cast<CNumericParameter&>(parameter);
        const _bstr_t minimum = numeric.GetMinimumText();
        const _bstr_t maximum = numeric.GetMaximumText();
        Set(element, u"min", minimum);
        Set(element, u"max", maximum);
        LONG rangeKind = 1;
        if (type != EFloat && type != EDouble)
        {
            const _bstr_t format = numeric.GetDisplayFormat();
            const WCHAR* text = static_cast<const WCHAR*>(format);
            bool hasF = false;
            for (const WCHAR* c = text; c != nullptr && *c != 0; ++c)
                hasF = hasF || *c == u'f';
            rangeKind = hasF ? 1 : 0;
        }
        LayoutDescriptionWriter::AddValidator(element, rangeKind, minimum, maximum);
    }
    else if (type >= EEnum8 && type <= EEnum32)
    {
        auto& enumeration = dynamic_cast<CEnumParameter&>(parameter);
        const LONG count = enumeration.GetPossibleValueCount();
        for (LONG n = 0; n < count; ++n)
        {
            ULONG value = 0;
            if (!PossibleValueAt(enumeration, type, n, value))
                continue;
            const _bstr_t tag =
                type <= EEnum16 ? CConversions::to_string(static_cast<int>(value)) : CConversions::to_string(value);
            // A value whose help key is empty has no help text: its choice gets no tooltip.
            const _bstr_t help = enumeration.HelpOf(value);
            LayoutDescriptionWriter::AddChoiceElement(
                element, GetText(enumeration.LabelOf(value)), tag,
                help.length() > 0 ? std::optional<_bstr_t>(GetText(help)) : std::nullopt);
        }
        Set(element, u"selectedIndex", CConversions::to_string(static_cast<int>(enumeration.GetCurrentValueIndex())));
    }
    else if (type >= EBitEnum8 && type <= EBitEnum32)
    {
        auto& bits = dynamic_cast<CBitEnumParameter&>(parameter);
        const LONG count = bits.GetBitCount();
        for (LONG n = 0; n < count; ++n)
        {
            const ULONG bit = static_cast<ULONG>(bits.GetBitValueAt(n));
            const _bstr_t help = bits.GetBitHelp(bit);
            LayoutDescriptionWriter::AddBitEnumeratorElement(element, GetText(bits.GetBitLabel(bit)), bit,
                                                             help.length() > 0 ? GetText(help) : _bstr_t(u""),
                                                             BitStatusName(bits.GetBitStatus(bit)));
        }
    }
    else if (type >= EPackedAscii && type <= EBitString)
    {
        auto& text = dynamic_cast<CStringParameter&>(parameter);
        Set(element, u"stringLength", CConversions::to_string(static_cast<ULONG>(text.GetLength())));
    }
    else if (type == EDate)
    {
        CValueWrapper* value = parameter.GetValueWrapper();
        Set(element, u"value",
            Format("%04d-%02d-%02d", value->GetYear(kWholeValue), value->GetMonth(kWholeValue),
                   value->GetDay(kWholeValue)));
    }
    else if (type == ETime)
    {
        Set(element, u"value", parameter.GetEngineeringValue());
    }
    else if (type < EIndex8 || type > EIndex32)
    {
        AddCustomTypeData(parameter, element);
    }
}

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
        auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
        if (primitive == nullptr)
            return DescriptionKind_None;
        const ULONG type = primitive->GetType();
        if (IsNumericParameterType(type))
            return DescriptionKind_Numeric;
        if (type >= EPackedAscii && type <= EBitString)
            return DescriptionKind_String;
        if ((type >= EIndex8 && type <= EIndex32) || (type >= EEnum8 && type <= EEnum32))
            return DescriptionKind_Enumeration;
        if (type >= EBitEnum8 && type <= EBitEnum32)
            return DescriptionKind_BitEnumeration;
        if (type == EDate || type == ETime)
            return DescriptionKind_DateOrTime;
        return GetCustomDescriptionKind(*primitive);
    }
    if (kind == EUnspecifiedParameterType || (kind >= EReferenceArray && kind <= EReferenceStruct))
        return DescriptionKind_Structured;
    return DescriptionKind_None;
}

void CParameterDescriptionBuilder::AddCustomTypeData(CPrimitiveParameter&, IXMLDOMElementPtr) {}

LONG CParameterDescriptionBuilder::GetCustomDescriptionKind(CPrimitiveParameter&)
{
    return DescriptionKind_None;
}
