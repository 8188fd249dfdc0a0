/*
 * Carries parameter values between the device model and the FDT parameter document. Export
 * replaces the old ExportedVariables section with one built from the offline memory, walking
 * m_exportedIds; a variable is built detached and joins the tree once its value could be written.
 * Import walks the same section, takes variables that have write access and an id in
 * m_exportedSet, and hands their text to ApplyValue, which sets the online parameter and records
 * the change. Ids have to be registered through AddExportedParameter first, or export writes no
 * section and import refuses what it finds.
 */
#include "DeviceModel/Services/ExportServiceBase.h"

#include "Common/Conversions.h"
#include "Contracts/UiKinds.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/IAuditService.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/AuditTrailEvent.h"
#include "Framework/BaseException.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/XMLUtilities.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Contracts/ParameterTypes.h"

#include <string>

namespace
{
const char16_t* const kFdtNamespace = u"x-schema:FDTDataTypesSchema.xml";

_bstr_t Decimal(unsigned long long value)
{
    return _bstr_t(std::to_string(value).c_str());
}

// The namespace is given at creation because an MSXML node cannot change it later; a prefix in the
// name alone would not bind the element to the schema.
IXMLDOMNodePtr NewElement(IXMLDOMDocument2Ptr document, const char16_t* name, const _bstr_t& namespaceUri)
{
    return document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), _bstr_t(name), namespaceUri);
}

IXMLDOMNodePtr Fdt(IXMLDOMDocument2Ptr document, const char16_t* name)
{
    return NewElement(document, name, _bstr_t(kFdtNamespace));
}

// The empty path addresses the node itself. ImportVariable reads the variable's name with the same
// empty path.
void Attribute(IXMLDOMNodePtr node, const char16_t* name, const _bstr_t& value)
{
    CXMLUtilities::SetAttributeValue(node, _bstr_t(u""), _bstr_t(name), _variant_t(value));
}

// Returns the child, not the parent, so that calls nest downwards: Append(Append(variable, value),
// variant) puts the variant inside the value.
IXMLDOMNodePtr Append(IXMLDOMNodePtr parent, IXMLDOMNodePtr child)
{
    CXMLUtilities::AppendChild(parent, child, false, false);
    return child;
}

// The entry comes back detached; it has no place in the document until the caller appends it.
IXMLDOMNodePtr Entry(IXMLDOMDocument2Ptr document, const _bstr_t& index, const _bstr_t& name)
{
    IXMLDOMNodePtr entry = Fdt(document, u"fdt:EnumeratorEntry");
    Attribute(entry, u"index", index);
    Attribute(entry, u"name", name);
    return entry;
}

// The exception's additional information; an exception that carries its
// reason only as message (the name lookup's) gives that message.
_bstr_t Details(const CBaseException& error)
{
    const _bstr_t details = error.GetAdditionalInfo();
    return details.length() > 0 ? details : error.GetMessage();
}

// Float and double are decided ahead of the general numeric test, so they cannot come out as "int"
// if that test accepts them too. A null result makes WriteTypedValue stop before it adds a node,
// and the variable is then left out of the export.
const char16_t* DataTypeText(ULONG type)
{
    if (type == EFloat)
        return u"float";
    if (type == EDouble)
        return u"double";
    if (IsNumericParameterType(type))
        return u"int";
    switch (type)
    {
    case EEnum8:
        return u"enumerator";
    case EBitEnum8:
    case EBitEnum16:
    case EBitEnum32:
        return u"bitEnumerator";
    case EPackedAscii:
        return u"packedAscii";
    case EAscii:
        return u"ascii";
    case EDate:
        return u"date";
    default:
        return nullptr;
    }
}

// Writes to two places: the number goes into the variant, while the status flag and the ranges
// belong to the variable around it. A value that fails validation is still exported, as number "0"
// with statusFlag "invalid", so the result is true in that case as well.
bool WriteNumeric(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr variable, IXMLDOMNodePtr variant,
                  IParameter& parameter, const CNumericFacet& numeric)
{
    _bstr_t message;
    const bool valid = numeric.ValidateValue(message);
    IXMLDOMNodePtr number = Fdt(document, u"fdt:NumberData");
    Attribute(number, u"number", valid ? parameter.GetEngineeringValue() : _bstr_t(u"0"));
    if (!valid)
        Attribute(variable, u"statusFlag", _bstr_t(u"invalid"));
    Append(variant, number);

    // Made at the first limited range only. With three ranges of which the first is unlimited, one
    // fdt:Ranges with two fdt:Range children results; with no limited range there is no fdt:Ranges
    // element at all.
    IXMLDOMNodePtr ranges;
    for (LONG range = 0; range < numeric.GetRangeCount(); ++range)
    {
        if (numeric.IsRangeUnlimited(range))
            continue;
        if (!ranges)
            ranges = Append(variable, Fdt(document, u"fdt:Ranges"));
        IXMLDOMNodePtr element = Append(ranges, Fdt(document, u"fdt:Range"));
        const struct
        {
            const char16_t* name;
            bool maximum;
        } limits[] = {{u"fdt:LowerRange", false}, {u"fdt:UpperRange", true}};
        for (const auto& limit : limits)
        {
            IXMLDOMNodePtr side = Append(element, Fdt(document, limit.name));
            IXMLDOMNodePtr data = Append(side, Fdt(document, u"fdt:NumberData"));
            Attribute(data, u"number", numeric.RangeLimitText(range, limit.maximum));
        }
    }
    return true;
}

// An 8-bit enumeration's value and entries.
void WriteEnum(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr variant, IParameter& parameter,
               const CEnumFacet& enumeration)
{
    // The current value stands alone under fdt:Variable and the choices under
    // fdt:EnumeratorEntries. ImportVariable's path goes through fdt:Variable, so it picks up the
    // value and not the first choice.
    IXMLDOMNodePtr enumerator = Append(variant, Fdt(document, u"fdt:EnumeratorVariable"));
    IXMLDOMNodePtr current = Append(enumerator, Fdt(document, u"fdt:Variable"));
    Append(current, Entry(document, parameter.GetEngineeringValue(), enumeration.GetCurrentValueLabel()));
    IXMLDOMNodePtr entries = Append(enumerator, Fdt(document, u"fdt:EnumeratorEntries"));
    for (LONG i = 0; i < enumeration.GetPossibleValueCount(); ++i)
    {
        ULONG value = 0;
        // A position that yields no value is passed over. The index attribute holds the value and
        // not the position: possible values 0, 1 and 5 are written with the indexes 0, 1 and 5.
        if (enumeration.PossibleValueAt(i, value))
            Append(entries, Entry(document, Decimal(value), enumeration.LabelOf(value)));
    }
}

bool WriteBitEnum(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr variant, IParameter& parameter,
                  const CBitEnumFacet& bits, ULONG type)
{
    if (type != EBitEnum8 && type != EBitEnum32)
        return false;
    IXMLDOMNodePtr enumerator = Append(variant, Fdt(document, u"fdt:BitEnumeratorVariable"));
    IXMLDOMNodePtr current = Append(enumerator, Fdt(document, u"fdt:BitVariable"));
    const _bstr_t value = parameter.GetEngineeringValue();
    // The engineering text is parsed as a decimal number only to look up the label; the text
    // itself goes out unchanged as the index.
    Append(current, Entry(document, value, bits.GetBitLabel(CConversions::to_ulong(value, 10))));
    IXMLDOMNodePtr entries = Append(enumerator, Fdt(document, u"fdt:EnumeratorEntries"));
    for (LONG i = 0; i < bits.GetBitCount(); ++i)
    {
        ULONG bit = 0;
        if (bits.PossibleBitAt(i, bit))
            Append(entries, Entry(document, Decimal(bit), bits.GetBitLabel(bit)));
    }
    return true;
}

} // namespace

CExportServiceBase::CExportServiceBase(ICommonServices* services, IParameters* parameters, IAuditService* audit,
                                       IDTMNotification* notification)
    : m_pServices(services), m_pParameters(parameters), m_pAudit(audit), m_pNotification(notification)
{
}

CExportServiceBase::~CExportServiceBase() = default;

// The set answers the duplicate test here and the permission test in ImportVariable; the vector
// keeps the order of registration for the export. Adding 7, 3 and 7 returns true, true and false,
// and exports 7 before 3. The two must change together.
bool CExportServiceBase::AddExportedParameter(ULONG id)
{
    if (!m_exportedSet.insert(id).second)
        return false;
    m_exportedIds.push_back(id);
    return true;
}

void CExportServiceBase::ExportVariables(IExportDocument& parameterDocument)
{
    try
    {
        WriteSection(parameterDocument.GetDocument());
    }
    catch (const CBaseException& error)
    {
        LogError(_bstr_t(u"Error during export variables in parameter document."), Details(error));
    }
    catch (...)
    {
        LogError(_bstr_t(u"Error during export variables in parameter document."), _bstr_t());
    }
}

void CExportServiceBase::WriteSection(IXMLDOMDocument2Ptr document)
{
    if (!document)
        return;
    // Runs before the test for an empty id list, so that a document loses its old section even
    // when nothing is exported now.
    if (IXMLDOMNodePtr old = document->selectSingleNode(_bstr_t(u"//ExportedVariables")))
        CXMLUtilities::RemoveXMLElement(old);
    if (m_exportedIds.empty())
        return;

    // The section takes the namespace of the root element; created without it, it would be
    // serialized with an empty xmlns of its own under a root that has a default namespace.
    IXMLDOMNodePtr section =
        NewElement(document, u"ExportedVariables", document->GetdocumentElement()->GetnamespaceURI());
    CXMLUtilities::AppendChild(document->selectSingleNode(_bstr_t(u"/FDT/DtmDevice")), section, false, false);
    // Attached to the document before it is filled. If a later parameter raises, the variables
    // appended so far remain in the section.
    IXMLDOMNodePtr variables = Fdt(document, u"fdt:DtmVariables");
    CXMLUtilities::AppendChild(section, variables, false, true);
    Attribute(variables, u"name", _bstr_t(u"DTM Variables"));

    IVirtualMemory* offline = m_pParameters->GetMemoryById(kMemoryOffline);
    for (ULONG id : m_exportedIds)
        WriteVariable(document, variables, offline->GetParameter(id));
}

// Builds the whole variable before it touches the parent, so a type that cannot be written leaves
// no half-filled element behind. A null parameter is skipped without a log entry.
void CExportServiceBase::WriteVariable(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr parent, IParameter* parameter)
{
    if (parameter == nullptr)
        return;
    IXMLDOMNodePtr variable = Fdt(document, u"fdt:DtmVariable");
    Attribute(variable, u"name", parameter->GetName());
    // Value and Variant come first to fix the order of the children: Value, Unit, then the ranges
    // that WriteNumeric adds, then StatusInformation. WriteTypedValue finds this variant again by
    // its path, so it must exist before that call.
    Append(Append(variable, Fdt(document, u"fdt:Value")), Fdt(document, u"fdt:Variant"));

    const _bstr_t unit = parameter->GetUnitText();
    // A unit is written as an enumeration with one entry of index 1 that has the unit text as its
    // name; a parameter without unit text gets no fdt:Unit.
    if (unit.length() > 0)
    {
        IXMLDOMNodePtr unitElement = Append(variable, Fdt(document, u"fdt:Unit"));
        IXMLDOMNodePtr enumerator = Append(unitElement, Fdt(document, u"fdt:EnumeratorVariable"));
        Append(Append(enumerator, Fdt(document, u"fdt:Variable")), Entry(document, _bstr_t(u"1"), unit));
    }

    bool written = false;
    if (parameter->GetKind() == EPrimitive)
        if (IPrimitiveParameter* primitive = parameter->AsPrimitive())
            written = WriteTypedValue(document, variable, *primitive);

    IXMLDOMNodePtr status = Append(variable, Fdt(document, u"fdt:StatusInformation"));
    // A variable goes out readable and not writable. ImportVariable decides by writeAccess whether
    // to apply a value, so the other side has to change this attribute before a value is taken
    // back.
    Attribute(status, u"readAccess", _bstr_t(u"1"));
    Attribute(status, u"writeAccess", _bstr_t(u"0"));
    CXMLUtilities::AppendChild(status, Entry(document, _bstr_t(u"0"), _bstr_t(u"")), false, true);

    if (written)
        Append(parent, variable);
}

// Chooses the layout by type family and reports whether a value was written. A false result makes
// WriteVariable discard the variable, including attributes already set on it.
bool CExportServiceBase::WriteTypedValue(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr variable,
                                         IPrimitiveParameter& primitive)
{
    IParameter& parameter = primitive.AsParameter();
    const ULONG type = primitive.GetType();
    const char16_t* dataType = DataTypeText(type);
    if (dataType == nullptr)
        return false;
    IXMLDOMNodePtr variant = variable->selectSingleNode(_bstr_t(u"./fdt:Value/fdt:Variant"));
    bool written = false;
    if (IsNumericParameterType(type))
    {
        // A facet tests false when the parameter does not offer that view; the value is then not
        // written, even though the type number belongs to the family.
        const CNumericFacet numeric = primitive.AsNumeric();
        written = numeric && WriteNumeric(document, variable, variant, parameter, numeric);
    }
    else if (type == EEnum8)
    {
        if (const CEnumFacet enumeration = primitive.AsEnum())
        {
            WriteEnum(document, variant, parameter, enumeration);
            written = true;
        }
    }
    else if (type == EBitEnum8 || type == EBitEnum16 || type == EBitEnum32)
    {
        const CBitEnumFacet bits = primitive.AsBitEnum();
        written = bits && WriteBitEnum(document, variant, parameter, bits, type);
    }
    else
    {
        // Text and date types end here; types without a data type text have already left at the
        // null test above.
        IXMLDOMNodePtr data = Fdt(document, type == EDate ? u"fdt:TimeData" : u"fdt:StringData");
        Attribute(data, type == EDate ? u"time" : u"string", parameter.GetEngineeringValue());
        Append(variant, data);
        written = true;
    }
    Attribute(variant, u"dataType", _bstr_t(dataType));
    // A size of zero leaves byteLength out instead of declaring an empty value.
    if (parameter.GetSize() > 0)
        Attribute(variant, u"byteLength", Decimal(parameter.GetSize()));
    return written;
}

void CExportServiceBase::ImportVariables(IExportDocument& parameterDocument)
{
    try
    {
        IXMLDOMDocument2Ptr document = parameterDocument.GetDocument();
        // A document without the section is an ordinary case, and import ends with neither a log
        // entry nor a message to the frame.
        if (!document || !document->selectSingleNode(_bstr_t(u"//ExportedVariables")))
            return;
        IVirtualMemory* online = m_pParameters->GetMemoryById(kMemoryOnline);
        IXMLDOMNodeListPtr variables = document->selectNodes(_bstr_t(u"//ExportedVariables//fdt:DtmVariable"));
        // ImportVariable handles its own exceptions, so one bad variable does not end the loop.
        // The handlers below see failures of the document or of the memory lookup.
        for (LONG i = 0; i < variables->Getlength(); ++i)
            ImportVariable(variables->Getitem(i), *online);
    }
    catch (const CBaseException& error)
    {
        LogError(_bstr_t(u"Error during reading exported variables from parameter document."),
                 Details(error));
    }
    catch (...)
    {
        LogError(_bstr_t(u"Error during reading exported variables from parameter document."), _bstr_t());
    }
}

void CExportServiceBase::ImportVariable(IXMLDOMNodePtr variable, IVirtualMemory& memory)
{
    bool ok = true;
    _bstr_t error(u"");
    try
    {
        // A missing writeAccess counts as no access. Testing for it first keeps the required read
        // that follows from meeting an absent attribute.
        if (!variable->selectSingleNode(_bstr_t(u"./fdt:StatusInformation/@writeAccess")))
            return;
        if (!CConversions::to_bool(CXMLUtilities::GetAttributeValue(variable, _bstr_t(u"./fdt:StatusInformation"),
                                                                   _bstr_t(u"writeAccess"), true)))
            return;
        const _bstr_t name = CXMLUtilities::GetAttributeValue(variable, _bstr_t(u""), _bstr_t(u"name"), true);
        // A lookup that raises for an unknown name ends in the handlers below and reaches the
        // frame as an error message.
        const ULONG id = m_pServices->GetNameLookup()->GetIDForName(name);
        // This refusal is only logged: the return skips the SignalError at the end of the method.
        if (m_exportedSet.count(id) == 0)
        {
            // Only what this DTM offered to the frame may come back.
            LogError(_bstr_t(u"Imported variable refused: the parameter is not exported."), name);
            return;
        }
        IParameter* parameter = memory.GetParameter(id);
        IPrimitiveParameter* primitive = parameter != nullptr ? parameter->AsPrimitive() : nullptr;
        if (parameter == nullptr)
        {
            ok = false;
            error = GetText(_bstr_t(u"EXPORT_SERVICE_UNKNOWN_PARAM")) + Decimal(id);
        }
        else if (parameter->GetKind() != EPrimitive || primitive == nullptr)
            ok = false;
        else
        {
            // The branches only select path, attribute and log message; reading and setting happen
            // once, after them. The paths must match the layout that WriteTypedValue produces.
            const ULONG type = primitive->GetType();
            const char16_t* path = nullptr;
            const char16_t* attribute = nullptr;
            const char16_t* message = nullptr;
            bool required = true;
            if (IsNumericParameterType(type))
            {
                path = u".//fdt:NumberData", attribute = u"number", message = u"Error setting numeric parameter";
                // A missing number attribute is tolerated by the read, and the text that comes
                // back goes to ApplyValue like any other.
                required = false;
            }
            else if (type == EEnum8)
                path = u".//fdt:Value/fdt:Variant/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry",
                attribute = u"index", message = u"Error setting enum parameter";
            else if (type == EBitEnum8 || type == EBitEnum16 || type == EBitEnum32)
                path = u".//fdt:Value/fdt:Variant/fdt:BitEnumeratorVariable/fdt:BitVariable/fdt:EnumeratorEntry",
                attribute = u"index", message = u"Error setting bit enum parameter";
            else if (type == EPackedAscii || type == EAscii)
                path = u".//fdt:Value/fdt:Variant/fdt:StringData", attribute = u"string",
                message = u"Error setting string parameter";
            else if (type == EDate)
                path = u".//fdt:Value/fdt:Variant/fdt:TimeData", attribute = u"time",
                message = u"Error setting date parameter";
            if (path == nullptr)
                ok = false;
            else
            {
                const _bstr_t text =
                    CXMLUtilities::GetAttributeValue(variable, _bstr_t(path), _bstr_t(attribute), required);
                ok = ApplyValue(*parameter, text, message, error);
            }
        }
    }
    catch (const CBaseException& failure)
    {
        ok = false;
        error = GetText(_bstr_t(u"EXPORT_SERVICE_ERROR_SETTING_PARAM")) + Details(failure);
    }
    catch (...)
    {
        ok = false;
        error = GetText(_bstr_t(u"EXPORT_SERVICE_ERROR_SETTING_PARAM_UNKNOWN_REASON"));
    }
    // Reached by values that failed or were applied; variables without write access and names that
    // are not exported have returned earlier.
    if (!ok && m_pNotification != nullptr)
        m_pNotification->SignalError(error);
}

bool CExportServiceBase::ApplyValue(IParameter& parameter, const _bstr_t& text,
                                    const char16_t* failureMessage, _bstr_t& error)
{
    // Read before the set, because the audit event needs the old text and the parameter no longer
    // has it afterwards.
    const _bstr_t old = parameter.GetEngineeringValue();
    const bool ok = parameter.SetFromEngineeringValue(text, error);
    // Only an accepted value opens a transaction. If none can be opened, the new value stays in
    // place without an audit record. A change from "10" to "12" is recorded with the parameter's
    // name and these two texts.
    if (ok && m_pAudit != nullptr && m_pAudit->StartTransaction())
    {
        Framework::CAuditTrailEvent event;
        event.CreateFromTemplate(1);
        event.InitVariableEvent(parameter.GetName(), old, text);
        m_pAudit->LogEvent(event.GetXML());
        m_pAudit->StopTransaction();
    }
    // The type-specific message goes to the log, while the reason in error travels back to
    // ImportVariable, which shows it to the frame.
    if (!ok)
        LogError(_bstr_t(failureMessage), error);
    return ok;
}

void CExportServiceBase::LogError(const _bstr_t& message, const _bstr_t& details)
{
    if (m_pServices != nullptr)
        if (IDeviceModelLogger* logger = m_pServices->GetLogger())
            logger->Log(0, message, details);
}
