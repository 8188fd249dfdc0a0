/*
 * Builds an audit-trail event as an XML DOM document and gives it back as text. An Init method
 * loads the stored template of its kind through CreateFromTemplate and fills in the empty
 * attributes; LoadXML takes an existing event instead. The methods for units, ranges and status
 * entries then extend that document. They share m_document and m_kind and do nothing when these do
 * not fit, so an Init method or LoadXML has to come first. A later Init starts from a fresh
 * template, and earlier additions are gone.
 */
#include "Common/AuditTrailEvent.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

namespace
{
// Consecutive tags of the stored templates are separated by four tabs and a blank.
#define KR70_SEP u"\t\t\t\t "
// The empty attributes are the places that the Init methods fill by query, so element and
// attribute names here must stay in step with the query texts further down.
constexpr const WCHAR* kFunctionTemplate =
    u"<?xml version='1.0'?>" KR70_SEP
    u"<FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" KR70_SEP
    u"<AuditTrailEvent>" KR70_SEP
    u"<AuditTrailFunctionEvent fdt:display=''/>" KR70_SEP
    u"</AuditTrailEvent>" KR70_SEP
    u"</FDT>";
// Both states hold an element named AuditTrailVariable, so queries have to go through ChangedFrom
// or ChangedTo to reach the right one. Unit, ranges and status information are not part of the
// template; they are created on demand.
constexpr const WCHAR* kVariableTemplate =
    u"<?xml version='1.0'?>" KR70_SEP
    u"<FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" KR70_SEP
    u"<AuditTrailEvent>" KR70_SEP
    u"<AuditTrailVariableEvent fdt:name=''>" KR70_SEP
    u"<ChangedFrom>" KR70_SEP
    u"<AuditTrailVariable fdt:display=''/>" KR70_SEP
    u"</ChangedFrom>" KR70_SEP
    u"<ChangedTo>" KR70_SEP
    u"<AuditTrailVariable fdt:display=''/>" KR70_SEP
    u"</ChangedTo>" KR70_SEP
    u"</AuditTrailVariableEvent>" KR70_SEP
    u"</AuditTrailEvent>" KR70_SEP
    u"</FDT>";
constexpr const WCHAR* kDeviceStatusTemplate =
    u"<?xml version='1.0'?>" KR70_SEP
    u"<FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" KR70_SEP
    u"<AuditTrailEvent>" KR70_SEP
    u"<AuditTrailDeviceStatusEvent fdt:statusFlag=''/>" KR70_SEP
    u"</AuditTrailEvent>" KR70_SEP
    u"</FDT>";
#undef KR70_SEP
} // namespace

_bstr_t GetAuditTrailEventTemplate(LONG kind)
{
    switch (kind)
    {
    case AuditTrailEventKind_Function:
        return _bstr_t(kFunctionTemplate);
    case AuditTrailEventKind_Variable:
        return _bstr_t(kVariableTemplate);
    case AuditTrailEventKind_DeviceStatus:
        return _bstr_t(kDeviceStatusTemplate);
    default:
        return _bstr_t(u"");
    }
}

// Serves both the variable states and the device status. A number outside 0 to 3 is not refused;
// the caller passes the empty text on as the attribute value.
_bstr_t CAuditTrailEvent::StatusFlagToString(LONG status)
{
    switch (status)
    {
    case 0:
        return _bstr_t(u"ok");
    case 1:
        return _bstr_t(u"warning");
    case 2:
        return _bstr_t(u"error");
    case 3:
        return _bstr_t(u"invalid");
    default:
        return _bstr_t(u"");
    }
}

void CAuditTrailEvent::CreateFromTemplate(LONG kind)
{
    try
    {
        // Dropped before loading, so that a load that throws leaves no document instead of the
        // previous event, which the caller would then go on to change.
        m_document = nullptr;
        m_document = CGlobalUtilities::LoadXml(GetAuditTrailEventTemplate(kind));
        // Reached only when loading did not throw. A load that merely returns no document still
        // stores the kind, so the Init methods test the document as well.
        m_kind = kind;
    }
    catch (...)
    {
        // No document; the kind stays as it was.
    }
}

void CAuditTrailEvent::LoadXML(const _bstr_t& xml)
{
    m_document = CGlobalUtilities::LoadXml(xml);
    if (m_document == nullptr)
        return;
    // The order of the tests decides, not the order in the text: a document holding both a
    // variable event and a function event counts as a function event.
    if (m_document->selectSingleNode(u"//AuditTrailFunctionEvent") != nullptr)
        m_kind = AuditTrailEventKind_Function;
    else if (m_document->selectSingleNode(u"//AuditTrailVariableEvent") != nullptr)
        m_kind = AuditTrailEventKind_Variable;
    else if (m_document->selectSingleNode(u"//AuditTrailDeviceStatusEvent") != nullptr)
        m_kind = AuditTrailEventKind_DeviceStatus;
}

_bstr_t CAuditTrailEvent::GetXML() const
{
    if (m_document == nullptr)
        return _bstr_t(u"");
    return m_document->Getxml();
}

void CAuditTrailEvent::SetDescriptor(const _bstr_t& descriptor)
{
    if (m_document == nullptr)
        return;
    // The query addresses the AuditTrailEvent element that the three templates have in common, so
    // a document is enough here and the kind is not tested.
    CGlobalUtilities::SetAttribute(m_document, u"//AuditTrailEvent/@fdt:descriptor", descriptor);
}

void CAuditTrailEvent::InitFunctionEvent(const _bstr_t& display)
{
    CreateFromTemplate(AuditTrailEventKind_Function);
    // CreateFromTemplate swallows its failures, so this test is the only way to notice that there
    // is nothing to fill.
    if (m_document == nullptr || m_kind != AuditTrailEventKind_Function)
        return;
    CGlobalUtilities::SetAttribute(m_document, u"//AuditTrailFunctionEvent/@fdt:display", display);
}

void CAuditTrailEvent::InitVariableEvent(const _bstr_t& name, const _bstr_t& changedFromDisplay,
                                         const _bstr_t& changedToDisplay)
{
    CreateFromTemplate(AuditTrailEventKind_Variable);
    if (m_document == nullptr || m_kind != AuditTrailEventKind_Variable)
        return;
    CGlobalUtilities::SetAttribute(m_document, u"//AuditTrailVariableEvent/@fdt:name", name);
    CGlobalUtilities::SetAttribute(m_document, u"//ChangedFrom/AuditTrailVariable/@fdt:display", changedFromDisplay);
    CGlobalUtilities::SetAttribute(m_document, u"//ChangedTo/AuditTrailVariable/@fdt:display", changedToDisplay);
}

void CAuditTrailEvent::SetVariableDescriptor(const _bstr_t& descriptor)
{
    if (m_document == nullptr || m_kind != AuditTrailEventKind_Variable)
        return;
    // Belongs to the event element as a whole, not to the old or new state, hence no "from"
    // choice.
    CGlobalUtilities::SetAttribute(m_document, u"//AuditTrailVariableEvent/@fdt:descriptor", descriptor);
}

// Callers must have checked m_document. The result is null when a loaded document lacks the chosen
// state, so they test it before use.
IXMLDOMNodePtr CAuditTrailEvent::ChosenVariable(bool from) const
{
    return m_document->selectSingleNode(from ? u"//ChangedFrom/AuditTrailVariable" : u"//ChangedTo/AuditTrailVariable");
}

// Nodes are created by the same document they are inserted into. Returning the new element lets
// callers build a nested chain, passing each result as the next parent.
IXMLDOMElementPtr CAuditTrailEvent::AppendElement(IXMLDOMNodePtr parent, const _bstr_t& name) const
{
    IXMLDOMElementPtr element = m_document->createElement(name);
    parent->appendChild(element);
    return element;
}

// The query is evaluated relative to the parent and must match the element that the name creates;
// otherwise each call would append another one.
IXMLDOMNodePtr CAuditTrailEvent::TakeOrAppend(IXMLDOMNodePtr parent, const _bstr_t& query, const _bstr_t& name) const
{
    IXMLDOMNodePtr existing = parent->selectSingleNode(query);
    if (existing != nullptr)
        return existing;
    return AppendElement(parent, name);
}

void CAuditTrailEvent::SetUnit(bool from, const _bstr_t& unitName)
{
    if (m_document == nullptr || m_kind != AuditTrailEventKind_Variable)
        return;
    IXMLDOMNodePtr variable = ChosenVariable(from);
    if (variable == nullptr)
        return;
    IXMLDOMNodePtr unit = variable->selectSingleNode(u"./fdt:Unit");
    if (unit == nullptr)
    {
        // TakeOrAppend is not used because it would put the unit last. Inserting before the first
        // child keeps the unit ahead of ranges or status information added by earlier calls.
        IXMLDOMElementPtr created = m_document->createElement(u"fdt:Unit");
        IXMLDOMNodePtr first = variable->GetfirstChild();
        if (first != nullptr)
            variable->insertBefore(created, _variant_t(static_cast<IUnknown*>(first.GetInterfacePtr())));
        else
            variable->appendChild(created);
        unit = created;
    }
    IXMLDOMElementPtr enumerator = AppendElement(unit, u"fdt:EnumeratorVariable");
    IXMLDOMElementPtr unitVariable = AppendElement(enumerator, u"fdt:Variable");
    IXMLDOMElementPtr entry = AppendElement(unitVariable, u"fdt:EnumeratorEntry");
    entry->setAttribute(u"index", _variant_t(u"1"));
    entry->setAttribute(u"name", _variant_t(unitName));
}

void CAuditTrailEvent::AddRange(bool from, const _bstr_t& lower, const _bstr_t& upper)
{
    if (m_document == nullptr || m_kind != AuditTrailEventKind_Variable)
        return;
    IXMLDOMNodePtr variable = ChosenVariable(from);
    if (variable == nullptr)
        return;
    IXMLDOMNodePtr ranges = variable->selectSingleNode(u"./fdt:Ranges");
    if (ranges == nullptr)
    {
        IXMLDOMElementPtr created = m_document->createElement(u"fdt:Ranges");
        IXMLDOMNodePtr before;
        // Finds the first child that is not the unit. With the children fdt:Unit and
        // fdt:StatusInformation, "before" becomes the latter and the ranges go between them. With
        // no children, or just a unit, it stays null and the ranges are appended.
        for (IXMLDOMNodePtr child = variable->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
        {
            if (child->GetnodeName() != _bstr_t(u"fdt:Unit"))
            {
                before = child;
                break;
            }
        }
        if (before != nullptr)
            variable->insertBefore(created, _variant_t(static_cast<IUnknown*>(before.GetInterfacePtr())));
        else
            variable->appendChild(created);
        ranges = created;
    }
    // A repeated call adds a further fdt:Range to the same fdt:Ranges; earlier ranges stay.
    IXMLDOMElementPtr range = AppendElement(ranges, u"fdt:Range");
    IXMLDOMElementPtr lowerRange = AppendElement(range, u"fdt:LowerRange");
    AppendElement(lowerRange, u"fdt:NumberData")->setAttribute(u"number", _variant_t(lower));
    IXMLDOMElementPtr upperRange = AppendElement(range, u"fdt:UpperRange");
    AppendElement(upperRange, u"fdt:NumberData")->setAttribute(u"number", _variant_t(upper));
}

void CAuditTrailEvent::SetStatusFlag(bool from, LONG status)
{
    if (m_document == nullptr || m_kind != AuditTrailEventKind_Variable)
        return;
    CGlobalUtilities::SetAttribute(m_document,
                                   from ? u"//ChangedFrom/AuditTrailVariable/@fdt:statusFlag"
                                        : u"//ChangedTo/AuditTrailVariable/@fdt:statusFlag",
                                   StatusFlagToString(status));
}

void CAuditTrailEvent::AddStatusInformation(bool from, const _bstr_t& name)
{
    if (m_document == nullptr || m_kind != AuditTrailEventKind_Variable)
        return;
    IXMLDOMNodePtr variable = ChosenVariable(from);
    if (variable == nullptr)
        return;
    // Appending at the end is right here: SetUnit and AddRange insert ahead of this element, so
    // the order unit, ranges, status information results whatever the order of the calls.
    IXMLDOMNodePtr information = TakeOrAppend(variable, u"./fdt:StatusInformation", u"fdt:StatusInformation");
    // Counted before the new entry is appended, which makes the index zero-based: with two entries
    // present, the third gets index 2.
    const LONG count = information->selectNodes(u"./fdt:EnumeratorEntry")->Getlength();
    IXMLDOMElementPtr entry = AppendElement(information, u"fdt:EnumeratorEntry");
    entry->setAttribute(u"index", _variant_t(CConversions::to_string(static_cast<int>(count))));
    entry->setAttribute(u"name", _variant_t(name));
}

void CAuditTrailEvent::InitDeviceStatusEvent(LONG status)
{
    CreateFromTemplate(AuditTrailEventKind_DeviceStatus);
    if (m_document == nullptr || m_kind != AuditTrailEventKind_DeviceStatus)
        return;
    CGlobalUtilities::SetAttribute(m_document, u"//AuditTrailDeviceStatusEvent/@fdt:statusFlag",
                                   StatusFlagToString(status));
}

void CAuditTrailEvent::AddDeviceStatusInformation(const _bstr_t& name)
{
    if (m_document == nullptr || m_kind != AuditTrailEventKind_DeviceStatus)
        return;
    IXMLDOMNodePtr event = m_document->selectSingleNode(u"//AuditTrailDeviceStatusEvent");
    if (event == nullptr)
        return;
    IXMLDOMNodePtr information = TakeOrAppend(event, u"./fdt:StatusInformation", u"fdt:StatusInformation");
    IXMLDOMElementPtr entry = AppendElement(information, u"fdt:EnumeratorEntry");
    // Counted after the append, so the new entry is included and the index is one-based: the third
    // entry gets 3, where AddStatusInformation would give 2. Moving this line above the append
    // would change the numbering.
    const LONG count = information->selectNodes(u"./fdt:EnumeratorEntry")->Getlength();
    entry->setAttribute(u"index", _variant_t(CConversions::to_string(static_cast<int>(count))));
    entry->setAttribute(u"name", _variant_t(name));
}
