/*
 * Drives audit trail events through their public calls and judges them by the XML text they give
 * back. The tests that build an event start with an Init call, add details, then pass the text
 * through ValidatedCopy, which returns a parsed document for queries. The Init call or a load has
 * to come first, since detail calls on an event without a document change nothing. Other tests
 * load sample files or inline text, and the last ones check the raw template and the XML helpers.
 */
#include "Common/AuditTrailEvent.h"
#include "Common/GlobalUtilities.h"
#include "DocumentTestSupport.h"

#include <fstream>
#include <sstream>

using namespace doctest;

namespace
{
// Validates the event's text against the schemas and parses it again.
IXMLDOMDocument2Ptr ValidatedCopy(const CAuditTrailEvent& event)
{
    std::string reason;
    IXMLDOMDocument2Ptr document = Parse(event.GetXML(), true, &reason);
    // EXPECT is used because the ASSERT macros need a function returning void. A null document is
    // therefore still returned after the failure is recorded, and callers check for it before they
    // query.
    EXPECT_NE(document, nullptr) << reason << "\n" << Utf8(event.GetXML());
    return document;
}

// Joins the node names in document order, prefixes included, so one comparison checks presence,
// number and order of the children.
std::string ChildNames(IXMLDOMNodePtr parent)
{
    std::string names;
    for (IXMLDOMNodePtr child = parent->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
        names += (names.empty() ? "" : ",") + Utf8(child->GetnodeName());
    return names;
}

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty text and no error at this point.
_bstr_t Sample(const std::string& name)
{
    std::ifstream in(std::string(KR70_SOURCE_DIR) + "/tests/data/fdt/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return _bstr_t(text.str().c_str());
}
} // namespace

TEST(AuditTrailEvent, FunctionEventKeepsOnlyTheLastInit)
{
    CAuditTrailEvent event;
    EXPECT_EQ(Utf8(event.GetXML()), "");
    EXPECT_EQ(event.GetKind(), AuditTrailEventKind_None);
    event.InitFunctionEvent(u"Pump stop");
    // Has to replace the first document, not add to it: a leftover "Pump stop" would raise the
    // count below to 2.
    event.InitFunctionEvent(u"Motor start");
    EXPECT_EQ(event.GetKind(), AuditTrailEventKind_Function);
    IXMLDOMDocument2Ptr document = ValidatedCopy(event);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Count(document, u"//AuditTrailFunctionEvent"), 1);
    EXPECT_EQ(Value(document, u"//AuditTrailFunctionEvent/@fdt:display"), "Motor start");
    EXPECT_EQ(Utf8(document->GetdocumentElement()->GetnamespaceURI()), "x-schema:DTMAuditTrailSchema.xml");
}

TEST(AuditTrailEvent, VariableEventWithUnitRangesAndStatus)
{
    CAuditTrailEvent event;
    event.InitVariableEvent(u"PV_Unit", u"1", u"2");
    // The first argument picks the side: true writes under ChangedFrom, false under ChangedTo.
    event.SetUnit(true, u"kPa");
    event.AddRange(true, u"0", u"100");
    event.AddRange(true, u"-5", u"5");
    event.AddStatusInformation(true, u"first");
    event.AddStatusInformation(true, u"second");
    event.SetStatusFlag(false, 1);   // the template has no statusFlag: unchanged
    event.AddRange(false, u"1", u"2"); // a variable without unit gets the ranges first
    // Although set after the ranges, the unit has to land before them, so the children of
    // ChangedTo below read fdt:Unit,fdt:Ranges.
    event.SetUnit(false, u"bar");
    event.SetVariableDescriptor(u"unchanged");
    IXMLDOMDocument2Ptr document = ValidatedCopy(event);
    ASSERT_NE(document, nullptr);

    EXPECT_EQ(Value(document, u"//AuditTrailVariableEvent/@fdt:name"), "PV_Unit");
    EXPECT_EQ(Value(document, u"//ChangedFrom/AuditTrailVariable/@fdt:display"), "1");
    EXPECT_EQ(Value(document, u"//ChangedTo/AuditTrailVariable/@fdt:display"), "2");
    IXMLDOMNodePtr from = document->selectSingleNode(u"//ChangedFrom/AuditTrailVariable");
    EXPECT_EQ(ChildNames(from), "fdt:Unit,fdt:Ranges,fdt:StatusInformation");
    EXPECT_EQ(Value(from, u"fdt:Unit/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry/@name"), "kPa");
    EXPECT_EQ(Value(from, u"fdt:Unit/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry/@index"), "1");
    EXPECT_EQ(Count(from, u"fdt:Ranges/fdt:Range"), 2);
    // Positions in these queries count from 0: Range[1] is the second range added, -5 to 5, and
    // Range[0] is the first, 0 to 100.
    EXPECT_EQ(Value(from, u"fdt:Ranges/fdt:Range[1]/fdt:LowerRange/fdt:NumberData/@number"), "-5");
    EXPECT_EQ(Value(from, u"fdt:Ranges/fdt:Range[0]/fdt:UpperRange/fdt:NumberData/@number"), "100");
    EXPECT_EQ(Value(from, u"fdt:StatusInformation/fdt:EnumeratorEntry[0]/@index"), "0");
    EXPECT_EQ(Value(from, u"fdt:StatusInformation/fdt:EnumeratorEntry[1]/@index"), "1");
    EXPECT_EQ(Value(from, u"fdt:StatusInformation/fdt:EnumeratorEntry[1]/@name"), "second");
    IXMLDOMNodePtr to = document->selectSingleNode(u"//ChangedTo/AuditTrailVariable");
    EXPECT_EQ(ChildNames(to), "fdt:Unit,fdt:Ranges");
    // Attributes that the template lacks are not created, so the SetStatusFlag and
    // SetVariableDescriptor calls above leave no trace.
    EXPECT_EQ(Count(document, u"//@fdt:statusFlag"), 0);
    EXPECT_EQ(Count(document, u"//@fdt:descriptor"), 0);
}

TEST(AuditTrailEvent, DeviceStatusEventCountsFromOne)
{
    CAuditTrailEvent event;
    // The number is written as its text: 2 becomes "error" in the statusFlag attribute.
    event.InitDeviceStatusEvent(2);
    event.AddDeviceStatusInformation(u"Sensor failure");
    event.AddDeviceStatusInformation(u"Loop current saturated");
    IXMLDOMDocument2Ptr document = ValidatedCopy(event);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Value(document, u"//AuditTrailDeviceStatusEvent/@fdt:statusFlag"), "error");
    // Position 0 carries index 1: the entries of a device status event are numbered from 1, while
    // the status entries of a variable event start at 0.
    EXPECT_EQ(Value(document, u"//fdt:StatusInformation/fdt:EnumeratorEntry[0]/@index"), "1");
    EXPECT_EQ(Value(document, u"//fdt:StatusInformation/fdt:EnumeratorEntry[1]/@index"), "2");
    EXPECT_EQ(Value(document, u"//fdt:StatusInformation/fdt:EnumeratorEntry[1]/@name"), "Loop current saturated");
}

TEST(AuditTrailEvent, OperationsOfAnotherKindOrWithoutDocumentDoNothing)
{
    CAuditTrailEvent event;
    event.SetUnit(true, u"kPa"); // no document
    event.AddDeviceStatusInformation(u"x");
    EXPECT_EQ(Utf8(event.GetXML()), "");

    event.InitFunctionEvent(u"Motor start");
    // Comparing the whole text catches any change, even one the schemas would accept.
    const std::string before = Utf8(event.GetXML());
    event.SetUnit(true, u"kPa");
    event.AddRange(false, u"0", u"1");
    event.AddStatusInformation(true, u"x");
    event.SetStatusFlag(true, 0);
    event.AddDeviceStatusInformation(u"x");
    event.SetDescriptor(u"no such attribute in the template");
    EXPECT_EQ(Utf8(event.GetXML()), before);

    event.CreateFromTemplate(5); // unknown kind: no document
    EXPECT_EQ(Utf8(event.GetXML()), "");
    // The kind is kept although no document exists, so GetKind alone does not tell whether the
    // event has a text.
    EXPECT_EQ(event.GetKind(), 5);
}

TEST(AuditTrailEvent, LoadedDocumentsTellTheirKind)
{
    const struct
    {
        const char* file;
        LONG kind;
    } samples[] = {
        {"AuditTrailFunctionEvent.xml", AuditTrailEventKind_Function},
        {"AuditTrailVariableEvent.xml", AuditTrailEventKind_Variable},
        {"AuditTrailDeviceStatusEvent.xml", AuditTrailEventKind_DeviceStatus},
    };
    for (const auto& sample : samples)
    {
        CAuditTrailEvent event;
        event.LoadXML(Sample(sample.file));
        // No Init call names the kind here; it has to come from the loaded content.
        EXPECT_EQ(event.GetKind(), sample.kind) << sample.file;
        EXPECT_NE(ValidatedCopy(event), nullptr) << sample.file;
    }

    // A descriptor present in the document can be changed.
    CAuditTrailEvent event;
    event.LoadXML(u"<FDT xmlns='x-schema:DTMAuditTrailSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                  u"<AuditTrailEvent fdt:descriptor='old'><AuditTrailFunctionEvent fdt:display='d'/></AuditTrailEvent></FDT>");
    // Takes effect because the attribute is already there; the same call on a fresh function event
    // above changes nothing.
    event.SetDescriptor(u"new");
    EXPECT_EQ(Value(Parse(event.GetXML(), true), u"//AuditTrailEvent/@fdt:descriptor"), "new");

    // A text that does not parse leaves no document and keeps the kind.
    event.LoadXML(u"<FDT><AuditTrailEvent>");
    EXPECT_EQ(Utf8(event.GetXML()), "");
    // This kind is left from the load before: the failed load drops the document only.
    EXPECT_EQ(event.GetKind(), AuditTrailEventKind_Function);
}

TEST(AuditTrailEvent, StatusFlagTexts)
{
    EXPECT_EQ(Utf8(CAuditTrailEvent::StatusFlagToString(0)), "ok");
    EXPECT_EQ(Utf8(CAuditTrailEvent::StatusFlagToString(1)), "warning");
    EXPECT_EQ(Utf8(CAuditTrailEvent::StatusFlagToString(2)), "error");
    EXPECT_EQ(Utf8(CAuditTrailEvent::StatusFlagToString(3)), "invalid");
    // Numbers on either side of the range 0 to 3 give an empty text instead of an error.
    EXPECT_EQ(Utf8(CAuditTrailEvent::StatusFlagToString(4)), "");
    EXPECT_EQ(Utf8(CAuditTrailEvent::StatusFlagToString(-1)), "");
}

TEST(AuditTrailEvent, TemplatesSeparateTagsWithFourTabsAndABlank)
{
    const std::string text = Utf8(GetAuditTrailEventTemplate(AuditTrailEventKind_Function));
    // The separators are part of the comparison. The empty display attribute is where the text
    // given to InitFunctionEvent ends up.
    EXPECT_EQ(text, "<?xml version='1.0'?>\t\t\t\t <FDT xmlns='x-schema:DTMAuditTrailSchema.xml' "
                    "xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t\t\t <AuditTrailEvent>\t\t\t\t "
                    "<AuditTrailFunctionEvent fdt:display=''/>\t\t\t\t </AuditTrailEvent>\t\t\t\t </FDT>");
    EXPECT_EQ(Utf8(GetAuditTrailEventTemplate(3)), "");
}

TEST(GlobalUtilities, LoadXmlAndSetAttribute)
{
    EXPECT_EQ(CGlobalUtilities::LoadXml(u"<a><b></a>"), nullptr);
    EXPECT_EQ(CGlobalUtilities::LoadXml(u""), nullptr);
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(u"<a x='1'/>");
    ASSERT_NE(document, nullptr);
    // The value holds characters with a meaning in XML. They must be escaped when the document is
    // written out, so that parsing that text below gives the same value again.
    EXPECT_TRUE(CGlobalUtilities::SetAttribute(document, u"//a/@x", u"it's <2>"));
    EXPECT_FALSE(CGlobalUtilities::SetAttribute(document, u"//a/@y", u"3"));
    EXPECT_EQ(Value(Parse(document->Getxml(), false), u"//a/@x"), "it's <2>");
    try
    {
        // A null document raises an error, unlike a query without a match, which returns false.
        CGlobalUtilities::SetAttribute(nullptr, u"//a/@x", u"1");
        ADD_FAILURE() << "no exception";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(error.Error(), E_POINTER);
    }
    // No DTD or external entity is ever read.
    IXMLDOMDocument2Ptr withDoctype =
        CGlobalUtilities::LoadXml(u"<!DOCTYPE a [<!ENTITY e SYSTEM '/etc/hostname'>]><a>&e;</a>");
    // Two outcomes pass: the text is refused and gives null, or it loads and the entity
    // contributes no text.
    if (withDoctype != nullptr)
    {
        EXPECT_EQ(Utf8(withDoctype->GetdocumentElement()->Gettext()), "");
    }
}
