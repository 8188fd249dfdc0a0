// Bus information: the protocol factory, the master-slave fragment written
// and read back, bad addresses, equality and clones.
#include "ChannelTestSupport.h"

#include "Dtm/Channels/BusInformationFactory.h"
#include "Dtm/Channels/MasterSlaveBusInfo.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <gtest/gtest.h>

#include <memory>

using namespace channeltest;

namespace
{
// Checks the objects that hold a channel's bus information: which class the factory makes for a
// protocol id, the XML fragment the master-slave class writes and reads back, the input it
// refuses, and how equality, clones and the dirty flag behave. Parse takes a text and leaves the
// object dirty, while ReadFromXML goes through Parse and leaves it clean when it succeeds.
// Fragment builds both the input and the expected output, so its line breaks and blanks must match
// what GetXML writes, character for character; attributes passed for a comparison end with a
// blank.
std::string Fragment(const std::string& attributes)
{
    return "<BusInformation xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n"
           "<MasterSlaveBus " + attributes + "/>\n</BusInformation>";
}

// A HART slave-address stand-in for the factory's HART entry.
class FakeSlaveAddress : public CBusInformation
{
public:
    void Parse(const _bstr_t&) override {}
    _bstr_t GetXML() override { return u"<BusInformation><SlaveAddress slaveAddress='0'/></BusInformation>"; }
    // Two fakes are equal whatever they hold, and an object of another class never is.
    bool IsEqual(CBusInformation& other) override { return dynamic_cast<FakeSlaveAddress*>(&other) != nullptr; }
    CBusInformation* Clone() override { return new FakeSlaveAddress(); }
    IXMLDOMNodePtr GetNode() override { return nullptr; }
};
} // namespace

TEST(BusInformation, TheFactoryKnowsTheMasterSlaveAndHartProtocols)
{
    struct Row
    {
        const char16_t* id;
        bool masterSlave;
        // When both flags are false the factory may return null: dynamic_cast of a null pointer is
        // null, so neither type is found.
        bool hart;
    };
    // Ids match in either case of letters but only as a whole and without braces. The master-slave
    // and HART ids differ in one digit, 1499 against 1498.
    const Row rows[] = {
        {u"036D1499-387B-11D4-86E1-00E0987270B9", true, false},
        {u"036d1499-387b-11d4-86e1-00e0987270b9", true, false},
        {u"{036D1499-387B-11D4-86E1-00E0987270B9}", false, false},
        {u"036D1498-387B-11D4-86E1-00E0987270B9", false, true},
        {u"036d1498-387b-11d4-86e1-00e0987270b9", false, true},
        {u"", false, false},
        {u"036D1499", false, false},
    };
    // The creator is shared by the whole process, so the previous one is kept and put back at the
    // end for the tests that follow.
    const SlaveAddressInfoCreator previous =
        SetSlaveAddressInfoCreator([]() -> CBusInformation* { return new FakeSlaveAddress(); });
    for (const Row& row : rows)
    {
        std::unique_ptr<CBusInformation> created(CreateBusInformation(_bstr_t(row.id)));
        EXPECT_EQ(row.masterSlave, dynamic_cast<CMasterSlaveBusInfo*>(created.get()) != nullptr) << Utf8(row.id);
        EXPECT_EQ(row.hart, dynamic_cast<FakeSlaveAddress*>(created.get()) != nullptr) << Utf8(row.id);
        if (created)
        {
            // A new object counts as changed from the start. The fake sets no flag of its own, so
            // this does not depend on the concrete class.
            EXPECT_TRUE(created->IsDirty());
        }
    }
    // Until the HART library installs its creator the HART id gives nothing.
    SetSlaveAddressInfoCreator(nullptr);
    EXPECT_EQ(nullptr, std::unique_ptr<CBusInformation>(CreateBusInformation(u"036D1498-387B-11D4-86E1-00E0987270B9")));
    SetSlaveAddressInfoCreator(previous);
}

TEST(BusInformation, TheMasterSlaveFragmentIsWrittenPieceByPiece)
{
    CMasterSlaveBusInfo empty;
    // Address and configuration are written even when empty, whereas the two access attributes are
    // left out until they have a value.
    EXPECT_EQ(Fragment("busAddress='' busMasterConfigurationPart='' "), Utf8(empty.GetXML()));

    CMasterSlaveBusInfo bus;
    bus.Parse(_bstr_t(Fragment("busAddress='7' busMasterConfigurationPart='01020304'").c_str()));
    EXPECT_EQ(Fragment("busAddress='7' busMasterConfigurationPart='01020304' "), Utf8(bus.GetXML()));
    EXPECT_EQ(bus.GetXML(), bus.WriteToXML());

    // Parsing again replaces the earlier values: the configuration is now 0102, with nothing left
    // of 01020304.
    bus.Parse(_bstr_t(Fragment("busAddress='7' busMasterConfigurationPart='0102' fdt:readAccess='1' "
                               "fdt:writeAccess='0'")
                          .c_str()));
    EXPECT_EQ(Fragment("busAddress='7' busMasterConfigurationPart='0102' fdt:readAccess='1' fdt:writeAccess='0' "),
              Utf8(bus.GetXML()));
}

TEST(BusInformation, RoundTripsThroughItsFragmentAndAParameterDocument)
{
    SchemaCacheScope schemas;
    CMasterSlaveBusInfo bus;
    bus.ReadFromXML(SampleDocument("ParameterDocumentMasterSlave.xml"));
    EXPECT_FALSE(bus.IsDirty());
    EXPECT_EQ("7", Utf8(bus.GetBusAddress()));
    EXPECT_EQ("01020304", Utf8(bus.GetBusMasterConfigurationPart()));
    EXPECT_EQ("1", Utf8(bus.GetReadAccess()));
    EXPECT_EQ("", Utf8(bus.GetWriteAccess()));

    // The written fragment is valid and reads back to the same values.
    GetXMLLoader()->Validate(u"test", bus.GetXML(), true);
    CMasterSlaveBusInfo copy;
    copy.Parse(bus.WriteToXML());
    EXPECT_TRUE(copy.IsDirty());
    EXPECT_EQ(bus.GetXML(), copy.GetXML());
    EXPECT_FALSE(bus.IsDirty()); // writing does not make it dirty
    copy.ResetDirty();
    EXPECT_FALSE(copy.IsDirty());

    // The node is a deep copy of the BusInformation element, inserted nowhere.
    IXMLDOMNodePtr node = bus.GetNode();
    ASSERT_TRUE(node);
    EXPECT_EQ("BusInformation", Utf8(node->GetbaseName()));
    EXPECT_EQ(nullptr, node->GetparentNode());
    EXPECT_EQ("7", Utf8(CXMLUtilities::GetAttributeValue(node, u"./MasterSlaveBus", u"busAddress", true)));

    // A text without BusInformation empties the fields and is no error.
    bus.Parse(u"<FDT><DtmDevice/></FDT>");
    EXPECT_TRUE(bus.IsDirty());
    EXPECT_EQ("", Utf8(bus.GetBusAddress()));
    EXPECT_EQ("", Utf8(bus.GetReadAccess()));
}

TEST(BusInformation, BadAddressesAndMissingAttributesAreRefused)
{
    struct Row
    {
        std::string attributes;
        WORD code;
        const char* text; // in the description
    };
    // Code 550 is for an address that is there but unusable, 558 for a missing attribute, whose
    // path is then in the description. An empty address is therefore a 550, not a 558. 4294967296
    // is 2 to the power of 32, one more than 32 unsigned bits can hold.
    const Row rows[] = {
        {"busAddress='-5' busMasterConfigurationPart='01'", 550, "Input format is not valid"},
        {"busAddress='12a' busMasterConfigurationPart='01'", 550, "Input format is not valid"},
        {"busAddress='' busMasterConfigurationPart='01'", 550, "Input is empty"},
        {"busAddress='4294967296' busMasterConfigurationPart='01'", 550, "Value is out of range"},
        {"busMasterConfigurationPart='01'", 558, "//BusInformation/MasterSlaveBus/@busAddress"},
        {"busAddress='3'", 558, "//BusInformation/MasterSlaveBus/@busMasterConfigurationPart"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        CMasterSlaveBusInfo bus;
        // New objects start dirty, so the flag is cleared first; otherwise the last check of the
        // loop could not tell whether the failed read had touched it.
        bus.ResetDirty();
        const CBaseException error =
            CatchBaseException([&] { bus.ReadFromXML(_bstr_t(Fragment(row.attributes).c_str())); });
        EXPECT_EQ(row.code, error.GetErrorCode());
        EXPECT_NE(std::string::npos, Utf8(error.GetDescription()).find(row.text)) << Utf8(error.GetDescription());
        // The position text names the inner and the outer method, so an error raised in Parse
        // keeps its trail on the way out through ReadFromXML.
        const std::string trail = Utf8(error.GetPosition());
        EXPECT_NE(std::string::npos, trail.find("CMasterSlaveBusInfo::Parse")) << trail;
        EXPECT_NE(std::string::npos, trail.find("CBusInformation::ReadFromXML")) << trail;
        EXPECT_FALSE(bus.IsDirty()); // a failed read leaves the flag
    }
    CMasterSlaveBusInfo bus;
    // A text that is not well-formed XML has a code of its own, apart from those for bad
    // attributes.
    EXPECT_EQ(526, CatchBaseException([&] { bus.Parse(u"<BusInformation><MasterSlaveBus"); }).GetErrorCode());
}

TEST(BusInformation, QuotesAndAngleBracketsCannotChangeTheFragment)
{
    // Texts from a child DTM: they must stay values of their attributes.
    CMasterSlaveBusInfo source;
    // The fragment is written with single quotes, so the apostrophes are the hard case: written as
    // it stands, 1' injected='x would end readAccess early and add another attribute. The input
    // uses double quotes here so that it can carry them.
    source.Parse(_bstr_t(Fragment("busAddress='5' busMasterConfigurationPart=\"a'b&lt;c&gt;&amp;{d}&quot;\" "
                                  "fdt:readAccess=\"1' injected='x\" fdt:writeAccess=\"&lt;/MasterSlaveBus&gt;\"")
                             .c_str()));
    EXPECT_EQ("a'b<c>&{d}\"", Utf8(source.GetBusMasterConfigurationPart()));

    CMasterSlaveBusInfo copy;
    copy.Parse(source.GetXML());
    EXPECT_EQ(source.GetBusMasterConfigurationPart(), copy.GetBusMasterConfigurationPart());
    EXPECT_EQ("1' injected='x", Utf8(copy.GetReadAccess()));
    EXPECT_EQ("</MasterSlaveBus>", Utf8(copy.GetWriteAccess()));
    IXMLDOMNodePtr node = copy.GetNode();
    ASSERT_TRUE(node);
    IXMLDOMNodePtr slave = node->selectSingleNode(u"./MasterSlaveBus");
    ASSERT_TRUE(slave);
    // Address, configuration and the two access attributes make four; a fifth would mean that a
    // value had broken out of its quotes.
    EXPECT_EQ(4, slave->Getattributes()->Getlength());
    // The closing tag inside writeAccess has not split the element either: MasterSlaveBus is still
    // the one child.
    EXPECT_EQ(1, node->GetchildNodes()->Getlength());
}

TEST(BusInformation, EqualityComparesAddressAndConfigurationOnly)
{
    CMasterSlaveBusInfo a;
    a.Parse(_bstr_t(Fragment("busAddress='7' busMasterConfigurationPart='01' fdt:readAccess='1'").c_str()));
    CMasterSlaveBusInfo b;
    b.Parse(_bstr_t(Fragment("busAddress='7' busMasterConfigurationPart='01' fdt:writeAccess='1'").c_str()));
    CMasterSlaveBusInfo c;
    c.Parse(_bstr_t(Fragment("busAddress='7' busMasterConfigurationPart='0A'").c_str()));
    CMasterSlaveBusInfo d;
    d.Parse(_bstr_t(Fragment("busAddress='07' busMasterConfigurationPart='01'").c_str()));
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqual(c));
    // Addresses are compared as text, so 07 and 7 differ although they are the same number.
    EXPECT_FALSE(a.IsEqual(d));

    FakeSlaveAddress slave;
    // Created before the comparison so that it sees what the call logs. Another class of bus
    // information is answered with false and a log entry, not with an exception.
    LogTail log;
    EXPECT_FALSE(a.IsEqual(slave));
    EXPECT_TRUE(log.Contains("Level: 1")) << log.Text();
    EXPECT_TRUE(log.Contains("CMasterSlaveBusInfo::IsEqual")) << log.Text();

    // A clone is equal, complete and dirty even when its source is clean.
    a.ResetDirty();
    std::unique_ptr<CBusInformation> clone(a.Clone());
    EXPECT_TRUE(clone->IsDirty());
    EXPECT_TRUE(clone->IsEqual(a));
    // IsEqual ignores the access attributes, so only the comparison of the texts shows that
    // readAccess was cloned too.
    EXPECT_EQ(a.GetXML(), clone->GetXML());
}
