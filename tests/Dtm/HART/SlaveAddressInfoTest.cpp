/*
 * Checks how a slave address is read from XML, kept and written back as a three-line
 * BusInformation fragment. The address and its access marks are held as texts, so validation
 * happens in two steps: Parse refuses what is no unsigned 32-bit number, and GetSlaveAddress
 * refuses what exceeds 255. Parse serves new data and leaves the object dirty, while ReadFromXML
 * restores saved data and leaves it clean. Because a new object starts out dirty, tests call
 * ResetDirty before they look at the flag. Failures are compared by their numeric code, where 0
 * means that the call went through.
 */
#include "Dtm/HART/SlaveAddressInfo.h"

#include "Dtm/Channels/BusInformationFactory.h"
#include "Dtm/Channels/MasterSlaveBusInfo.h"
#include "Framework/BaseException.h"
#include "support/Exceptions.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Compared character by character with the written fragment, so the space before the bracket and
// the line break belong to the expected format.
constexpr const WCHAR* kHead =
    u"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n";

std::u16string Text(const _bstr_t& text) { return testsupport::Utf16(text); }

using testsupport::FailureCode;

// Pastes the attributes in unchanged, so special characters must already be escaped by the caller.
// A trailing space in the argument gives the same spacing that the object itself writes.
_bstr_t Fragment(const std::u16string& slaveAddressAttributes)
{
    return _bstr_t((std::u16string(kHead) + u"<SlaveAddress " + slaveAddressAttributes + u"/>\n</BusInformation>").c_str());
}

TEST(SlaveAddress, NewObjectSetToZeroWritesTheThreeLineFragment)
{
    CSlaveAddressInfo address;
    EXPECT_TRUE(address.IsDirty());
    address.SetSlaveAddress(0);
    EXPECT_EQ(std::u16string(kHead) + u"<SlaveAddress slaveAddress='0' />\n</BusInformation>", Text(address.GetXML()));
    EXPECT_EQ(Text(address.GetXML()), Text(address.WriteToXML()));
    EXPECT_EQ(0, address.GetSlaveAddress());
}

TEST(SlaveAddress, ParseReadsAddressAndAccessMarksAndWritesThemBack)
{
    CSlaveAddressInfo address;
    // Without this the dirty check below would prove nothing, since the flag is already set on a
    // new object.
    address.ResetDirty();
    address.Parse(Fragment(u"slaveAddress='3' fdt:readAccess='x' "));
    EXPECT_EQ(3, address.GetSlaveAddress());
    EXPECT_TRUE(address.IsDirty());
    EXPECT_EQ(std::u16string(kHead) + u"<SlaveAddress slaveAddress='3' fdt:readAccess='x' />\n</BusInformation>",
              Text(address.GetXML()));

    // A second Parse on the same object replaces the earlier values: the read mark goes from 'x'
    // to 'r'.
    address.Parse(Fragment(u"slaveAddress='15' fdt:readAccess='r' fdt:writeAccess='w' "));
    EXPECT_EQ(std::u16string(kHead) +
                  u"<SlaveAddress slaveAddress='15' fdt:readAccess='r' fdt:writeAccess='w' />\n</BusInformation>",
              Text(address.GetXML()));
}

// The element sits two levels below the root here and its BusInformation has no namespace
// declarations of its own, so Parse may not rely on the layout of the fragment it writes.
TEST(SlaveAddress, ParseFindsTheElementInsideAWholeParameterDocument)
{
    const _bstr_t document(
        u"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        u"<DtmDevice fdt:tag='PT-1'><BusInformation><SlaveAddress slaveAddress='7'/></BusInformation>"
        u"</DtmDevice></FDT>");
    CSlaveAddressInfo address;
    address.Parse(document);
    EXPECT_EQ(7, address.GetSlaveAddress());
}

TEST(SlaveAddress, DataSetSectionRoundTripLeavesItClean)
{
    CSlaveAddressInfo source;
    source.Parse(Fragment(u"slaveAddress='12' fdt:writeAccess='w' "));
    CSlaveAddressInfo target;
    target.ReadFromXML(source.WriteToXML());
    EXPECT_FALSE(target.IsDirty());
    EXPECT_EQ(12, target.GetSlaveAddress());
    EXPECT_EQ(Text(source.GetXML()), Text(target.GetXML()));
}

// Parse takes a text without the element (a linked DTM's document may lack
// it); a data-set section without it is damaged and refused, because the
// empty address it leaves would be saved as one that no DTM reads back.
TEST(SlaveAddress, DataSetSectionWithoutTheElementIsRefused)
{
    CSlaveAddressInfo address;
    address.SetSlaveAddress(4);
    address.ResetDirty();
    // The element carries a valid slaveAddress attribute under another name, so the refusal must
    // depend on the element and not on the attribute.
    const _bstr_t section(
        (std::u16string(kHead) + u"<NoAddress slaveAddress='4'/>\n</BusInformation>").c_str());
    EXPECT_EQ(558, FailureCode([&] { address.ReadFromXML(section); }));
    EXPECT_EQ(558, FailureCode([&] { address.ReadFromXML(_bstr_t(u"<FDT/>")); }));
    // A refused section does not spoil the object: the next good one is read normally and leaves
    // it clean.
    address.ReadFromXML(Fragment(u"slaveAddress='7' "));
    EXPECT_EQ(7, address.GetSlaveAddress());
    EXPECT_FALSE(address.IsDirty());
}

TEST(SlaveAddress, AccessMarksThatLookLikeMarkupStayTextInTheFragment)
{
    CSlaveAddressInfo source;
    // Decoded, the mark reads a' x='1' <b>&. Written without escaping, its first apostrophe would
    // close the attribute and x would become an attribute of its own.
    source.Parse(Fragment(u"slaveAddress='2' fdt:readAccess='a&apos; x=&apos;1&apos; &lt;b&gt;&amp;' "));
    CSlaveAddressInfo copy;
    copy.ReadFromXML(source.WriteToXML()); // would fail on a broken fragment
    EXPECT_EQ(Text(source.GetXML()), Text(copy.GetXML()));
    EXPECT_NE(std::u16string::npos, Text(copy.GetXML()).find(u"fdt:readAccess='a&apos; x=&apos;1&apos; &lt;b&gt;&amp;'"));
}

TEST(SlaveAddress, AddressTextsAreCheckedWhereTheyAreUsed)
{
    struct Case
    {
        const char16_t* attributes;
        WORD parseCode;   // 0: accepted
        WORD addressCode; // of GetSlaveAddress after a successful parse; 0: readable
        int address;
    };
    // 255 is the largest readable address. 256 still parses and fails only in GetSlaveAddress; the
    // same holds up to 4294967295, the largest 32-bit value, while 4294967296 is already refused
    // by Parse. Empty, signed and hexadecimal texts give 550, but a missing attribute gives 558.
    const Case cases[] = {
        {u"slaveAddress='0' ", 0, 0, 0},
        {u"slaveAddress='63' ", 0, 0, 63},
        {u"slaveAddress='255' ", 0, 0, 255},
        {u"slaveAddress='256' ", 0, 550, 0},
        {u"slaveAddress='4294967295' ", 0, 550, 0},
        {u"slaveAddress='4294967296' ", 550, 0, 0},
        {u"slaveAddress='' ", 550, 0, 0},
        {u"slaveAddress='-1' ", 550, 0, 0},
        {u"slaveAddress='3a' ", 550, 0, 0},
        {u"slaveAddress='0x10' ", 550, 0, 0},
        {u"fdt:readAccess='x' ", 558, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.attributes)));
        CSlaveAddressInfo address;
        address.ResetDirty();
        // Receives the caught exception, so that its position can show which of the two methods
        // refused the text.
        CBaseException failure;
        EXPECT_EQ(c.parseCode, FailureCode([&] { address.Parse(Fragment(c.attributes)); }, &failure));
        if (c.parseCode != 0)
        {
            // A refused Parse must not mark the object as changed, or damaged input would look
            // like something to save.
            EXPECT_FALSE(address.IsDirty());
            EXPECT_NE(std::u16string::npos, Text(failure.GetPosition()).find(u"CSlaveAddressInfo::Parse"));
            continue;
        }
        if (c.addressCode != 0)
        {
            EXPECT_EQ(c.addressCode, FailureCode([&] { address.GetSlaveAddress(); }, &failure));
            EXPECT_NE(std::u16string::npos, Text(failure.GetPosition()).find(u"CSlaveAddressInfo::GetSlaveAddress"));
        }
        else
            EXPECT_EQ(c.address, address.GetSlaveAddress());
    }
}

// The earlier address 4 does not survive: a text without the element counts as an empty address,
// which is a change and therefore dirty. Reading it then fails with 550, although writing it still
// works.
TEST(SlaveAddress, TextWithoutTheElementParsesEmptyAndDirty)
{
    CSlaveAddressInfo address;
    address.SetSlaveAddress(4);
    address.ResetDirty();
    address.Parse(u"<FDT><DtmDevice/></FDT>");
    EXPECT_TRUE(address.IsDirty());
    EXPECT_EQ(550, FailureCode([&] { address.GetSlaveAddress(); }));
    EXPECT_EQ(std::u16string(kHead) + u"<SlaveAddress slaveAddress='' />\n</BusInformation>", Text(address.GetXML()));
}

// The unclosed tag makes this a syntax failure with its own code, 526. The old address 9 is
// dropped here too, but the object stays clean, unlike after a Parse that merely lacks the
// element.
TEST(SlaveAddress, TextThatIsNoXmlFailsAndEmptiesTheObject)
{
    CSlaveAddressInfo address;
    address.SetSlaveAddress(9);
    address.ResetDirty();
    EXPECT_EQ(526, FailureCode([&] { address.ReadFromXML(u"<BusInformation>"); }));
    EXPECT_FALSE(address.IsDirty());
    EXPECT_EQ(550, FailureCode([&] { address.GetSlaveAddress(); }));
}

// The dirty flag follows a real change of value, not the call: 3 over 3 leaves it clear, 4 over 3
// sets it.
TEST(SlaveAddress, SettingTheStoredAddressChangesNothing)
{
    CSlaveAddressInfo address;
    address.SetSlaveAddress(3);
    address.ResetDirty();
    address.SetSlaveAddress(3);
    EXPECT_FALSE(address.IsDirty());
    address.SetSlaveAddress(4);
    EXPECT_TRUE(address.IsDirty());
    EXPECT_EQ(4, address.GetSlaveAddress());
}

TEST(SlaveAddress, EqualityComparesTheAddressOnly)
{
    CSlaveAddressInfo a;
    a.Parse(Fragment(u"slaveAddress='5' fdt:readAccess='r' "));
    CSlaveAddressInfo b;
    b.Parse(Fragment(u"slaveAddress='5' fdt:writeAccess='w' "));
    CSlaveAddressInfo c;
    // The same number as '5' but a different text, so it counts as unequal; the differing access
    // marks of a and b play no part.
    c.Parse(Fragment(u"slaveAddress='05' "));
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqual(c)); // texts, not numbers

    // Has to exist before the comparison to catch its entry. Comparing with another kind of bus
    // information answers false and logs one error instead of throwing.
    testsupport::LogCapture log;
    CMasterSlaveBusInfo masterSlave;
    EXPECT_FALSE(a.IsEqual(masterSlave));
    EXPECT_EQ(1, log.ErrorEntries());
}

TEST(SlaveAddress, CloneCopiesTheTextsAndIsDirty)
{
    CSlaveAddressInfo source;
    source.ReadFromXML(Fragment(u"slaveAddress='21' fdt:readAccess='r' fdt:writeAccess='w' "));
    ASSERT_FALSE(source.IsDirty());
    // Clone hands out a raw pointer that the caller owns. The copy is dirty even though its source
    // is clean.
    std::unique_ptr<CBusInformation> clone(source.Clone());
    // Also secures the static_cast further down, as the test stops here if the clone has another
    // type.
    ASSERT_NE(nullptr, dynamic_cast<CSlaveAddressInfo*>(clone.get()));
    EXPECT_TRUE(clone->IsDirty());
    EXPECT_EQ(Text(source.GetXML()), Text(clone->GetXML()));
    EXPECT_TRUE(source.IsEqual(*clone));

    // Independent: changing the clone leaves the source.
    static_cast<CSlaveAddressInfo&>(*clone).SetSlaveAddress(22);
    EXPECT_EQ(21, source.GetSlaveAddress());
}

TEST(SlaveAddress, ClonedNodeIsADetachedCopyOfTheFragment)
{
    CSlaveAddressInfo address;
    address.Parse(Fragment(u"slaveAddress='6' fdt:readAccess='r' "));
    IXMLDOMNodePtr node = address.GetClonedNode();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(_bstr_t(u"BusInformation"), node->GetnodeName());
    // Having no parent, the node can be inserted into another document tree without being taken
    // out of the object's own.
    EXPECT_EQ(nullptr, node->GetparentNode());
    EXPECT_EQ(_bstr_t(u"6"), node->selectSingleNode(u"./SlaveAddress/@slaveAddress")->Gettext());
    EXPECT_EQ(_bstr_t(u"r"), node->selectSingleNode(u"./SlaveAddress/@fdt:readAccess")->Gettext());
    EXPECT_NE(nullptr, address.GetNode());
}

TEST(SlaveAddress, BusInformationFactoryMakesSlaveAddressesForHart)
{
    std::unique_ptr<CBusInformation> hart(CreateBusInformation(u"036d1498-387b-11d4-86e1-00e0987270b9"));
    EXPECT_NE(nullptr, dynamic_cast<CSlaveAddressInfo*>(hart.get()));
    std::unique_ptr<CBusInformation> braced(CreateBusInformation(u"{036D1498-387B-11D4-86E1-00E0987270B9}"));
    // The same id in braces and capitals gives a null pointer rather than a default object, so a
    // caller has to check the result before using it.
    EXPECT_EQ(nullptr, braced.get());
}

} // namespace
