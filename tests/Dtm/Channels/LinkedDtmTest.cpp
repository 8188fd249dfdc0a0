// The DTM proxy, the linked-DTM list and the channel's sub-topology calls,
// with child DTMs that accept, refuse or ignore what they are sent, fail or
// answer garbage.
#include "ChannelTestSupport.h"

#include "Dtm/Channels/BusInformationFactory.h"
#include "Dtm/Channels/Channel.h"
#include "Dtm/Channels/DTMProxy.h"
#include "Dtm/Channels/DtmDeviceList.h"
#include "Dtm/Channels/IChannelParameterHandler.h"
#include "Dtm/Channels/LinkedDTM.h"
#include "Dtm/Channels/LinkedDTMListImpl.h"
#include "Dtm/Channels/MasterSlaveBusInfo.h"
#include "Framework/XMLUtilities.h"

#include <gtest/gtest.h>

#include <memory>

using namespace channeltest;

namespace
{
// Protocol ids are written without braces. The refresh test further down passes the master-slave
// id in braces and gets 557, so the spelling is part of the id.
constexpr const WCHAR* kHart = u"036D1498-387B-11D4-86E1-00E0987270B9";
constexpr const WCHAR* kMasterSlave = u"036D1499-387B-11D4-86E1-00E0987270B9";

// Builds the bus information through the product's own parser. The caller keeps ownership:
// SetBusInformation gets the raw pointer, so the returned object has to outlive that call.
std::unique_ptr<CMasterSlaveBusInfo> Address(const std::string& address)
{
    auto bus = std::make_unique<CMasterSlaveBusInfo>();
    bus->Parse(_bstr_t(MasterSlaveChildDocument(address).c_str()));
    return bus;
}

// Reads the address back with the class that carries it, so a comparison does not depend on how a
// child quotes or orders its attributes.
std::string AddressOf(const std::string& document)
{
    CMasterSlaveBusInfo bus;
    bus.Parse(_bstr_t(document.c_str()));
    return Utf8(bus.GetBusAddress());
}
} // namespace

TEST(DtmProxy, WritesTheBusAddressIntoAChildThatKeepsIt)
{
    FakeContainerServices services;
    IUnknownPtr child = CreateChildDtm(MasterSlaveChildDocument("7"), ChildBehaviour::Accepts);
    services.dtms[u"child"] = child;
    {
        // The inner block ends the proxy before the counters are read, so a release made as late
        // as its destruction is still counted.
        CDTMProxy proxy(&services, u"child");
        auto address = Address("12");
        // LoadDTM is not called first: setting the bus information gets the child by itself when
        // it has not been loaded yet.
        proxy.SetBusInformation(address.get());
    }
    // The address is read from the child and not from the proxy, so a proxy that changed only its
    // own copy would still show 7 here.
    EXPECT_EQ("12", AddressOf(ChildDocument(child)));
    // The child's own content stays; the address sits in its DtmDevice.
    const std::string document = ChildDocument(child);
    EXPECT_NE(std::string::npos, document.find("Remote I/O")) << document;
    EXPECT_NE(std::string::npos, document.find("fdt:tag=\"IO-7\"")) << document;
    // The child was got once and released once.
    EXPECT_EQ(1, services.lookups);
    EXPECT_EQ(1, services.releases);
}

// Every way of failing has to leave the child at address 7, hand it back to the frame, and throw a
// code that tells the causes apart. A child that keeps its old address gives 541 just like one
// that refuses, so the proxy has to notice that the new address did not stick.
TEST(DtmProxy, ChildrenThatDoNotKeepTheAddressOrFail)
{
    struct Row
    {
        ChildBehaviour behaviour;
        // False creates a child without IDtmParameter. That gives 540 even with the Accepts
        // behaviour, because there is no interface to read or write the document through.
        bool withParameter;
        WORD code;
        const char* name;
    };
    const Row rows[] = {
        {ChildBehaviour::Refuses, true, 541, "refuses"},
        {ChildBehaviour::KeepsOldAddress, true, 541, "keeps its old address"},
        {ChildBehaviour::FailsToSet, true, 541, "fails to set"},
        {ChildBehaviour::FailsToGet, true, 549, "fails to get"},
        {ChildBehaviour::AnswersGarbage, true, 526, "answers garbage"},
        {ChildBehaviour::Accepts, false, 540, "has no IDtmParameter"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FakeContainerServices services;
        IUnknownPtr child = CreateChildDtm(MasterSlaveChildDocument("7"), row.behaviour, row.withParameter);
        services.dtms[u"child"] = child;
        {
            CDTMProxy proxy(&services, u"child");
            auto address = Address("12");
            const CBaseException error = CatchBaseException([&] { proxy.SetBusInformation(address.get()); });
            EXPECT_EQ(row.code, error.GetErrorCode());
            // The position names the method the caller used, so a log entry leads back to the call
            // and not only to the child's failure.
            EXPECT_NE(std::string::npos, Utf8(error.GetPosition()).find("CDTMProxy::SetBusInformation"));
        }
        // ChildDocument answers even for the children whose own get fails or returns garbage, so
        // it shows what the child holds and not what it tells its callers.
        EXPECT_EQ("7", AddressOf(ChildDocument(child)));
        // The counters are compared with each other and not with 1: what matters is that a failure
        // between getting and releasing does not keep the child.
        EXPECT_EQ(services.lookups, services.releases);
    }

    // A system tag the frame does not know.
    FakeContainerServices services;
    // Two causes, two codes: container services that do not know the tag give 539, and a proxy
    // without container services gives 528 before any lookup is possible.
    CDTMProxy proxy(&services, u"unknown");
    EXPECT_EQ(539, CatchBaseException([&] { proxy.LoadDTM(); }).GetErrorCode());
    CDTMProxy orphan(nullptr, u"child");
    EXPECT_EQ(528, CatchBaseException([&] { orphan.LoadDTM(); }).GetErrorCode());
}

// One unreadable child must not cost the others their place. Of the four tags, "b" answers garbage
// and "missing" is unknown; both are logged and skipped, and "a" and "c" remain.
TEST(LinkedDtmList, RefreshReadsEveryChildThatCanBeRead)
{
    FakeContainerServices services;
    services.dtms[u"a"] = CreateChildDtm(MasterSlaveChildDocument("1", "IO-1"), ChildBehaviour::Accepts);
    services.dtms[u"b"] = CreateChildDtm(MasterSlaveChildDocument("2"), ChildBehaviour::AnswersGarbage);
    // Without a tag attribute the child stays, with an empty tag.
    std::string untagged = MasterSlaveChildDocument("3");
    // The 14 characters are exactly fdt:tag='IO-7', the tag the helper writes by default. If the
    // helper changes its quoting or default tag, find returns npos and replace throws, so the test
    // cannot go on with a tagged child.
    untagged.replace(untagged.find("fdt:tag='IO-7'"), 14, "");
    services.dtms[u"c"] = CreateChildDtm(untagged, ChildBehaviour::Accepts);
    // The skipped children stand between and after the readable ones, so the order and the indexes
    // of the result are checked too.
    services.linkedSystemTags = {_bstr_t(u"a"), _bstr_t(u"b"), _bstr_t(u"c"), _bstr_t(u"missing")};

    CLinkedDTMListImpl list;
    // Refresh needs the container services to be set first; without them it throws 528 instead of
    // giving an empty list.
    EXPECT_EQ(528, CatchBaseException([&] { list.Refresh(u"/P", u"/P/x", kMasterSlave); }).GetErrorCode());
    list.SetContainerServices(&services);
    LogTail log;
    list.Refresh(u"/P", u"/P/x", kMasterSlave);
    ASSERT_EQ(2, list.GetCount());
    EXPECT_EQ("IO-1", Utf8(list.GetAt(0)->GetTag()));
    EXPECT_EQ("Remote I/O", Utf8(list.GetAt(0)->GetVersionName()));
    EXPECT_EQ("1", AddressOf(Utf8(list.GetAt(0)->GetBusInformation())));
    EXPECT_EQ("", Utf8(list.GetAt(1)->GetTag()));
    // Address 3 proves that index 1 is "c": a skipped child leaves no empty entry behind.
    EXPECT_EQ("3", AddressOf(Utf8(list.GetAt(1)->GetBusInformation())));
    EXPECT_TRUE(log.Contains("Invalid XML format")) << log.Text();
    EXPECT_TRUE(log.Contains("DTM is not found in the topology")) << log.Text();
    // Child "b" was got although it is not in the list, so it has to be given back as well.
    EXPECT_EQ(services.lookups - 1, services.releases); // the unknown tag was never got

    // The two wrong indexes fail differently: one past the last entry throws a CBaseException with
    // 513, a negative one throws std::out_of_range. A caller that catches only one type misses the
    // other.
    EXPECT_EQ(513, CatchBaseException([&] { list.GetAt(2); }).GetErrorCode());
    EXPECT_THROW(list.GetAt(-1), std::out_of_range);

    // Changing an entry's address writes it into the child and reloads the entry.
    list.GetAt(0)->SetBusInformation(_bstr_t(MasterSlaveChildDocument("21").c_str()));
    EXPECT_EQ("21", AddressOf(Utf8(list.GetAt(0)->GetBusInformation())));
    EXPECT_EQ("21", AddressOf(ChildDocument(services.dtms[u"a"])));
    // A bad address never reaches the child.
    EXPECT_EQ(550, CatchBaseException([&] {
                       list.GetAt(0)->SetBusInformation(_bstr_t(MasterSlaveChildDocument("-1").c_str()));
                   }).GetErrorCode());
    // The single set call is the one that wrote 21. Address -1 was refused with 550 before the
    // child was asked to store anything.
    EXPECT_EQ(1, ChildSetCalls(services.dtms[u"a"]));

    list.Clear();
    EXPECT_EQ(0, list.GetCount());
}

// A wrong protocol id concerns the whole refresh and not one child, so it is thrown and not logged
// and skipped like an unreadable child. It shows only once there is a child to create bus
// information for.
TEST(LinkedDtmList, AnUnknownProtocolEndsTheRefreshAtTheFirstChild)
{
    FakeContainerServices services;
    services.dtms[u"a"] = CreateChildDtm(MasterSlaveChildDocument("1"), ChildBehaviour::Accepts);
    CLinkedDTMListImpl list;
    list.SetContainerServices(&services);

    // No children: nothing to create, no error.
    list.Refresh(u"/P", u"/P/x", u"{036D1499-387B-11D4-86E1-00E0987270B9}");
    EXPECT_EQ(0, list.GetCount());

    services.linkedSystemTags = {_bstr_t(u"a")};
    const CBaseException error =
        CatchBaseException([&] { list.Refresh(u"/P", u"/P/x", u"{036D1499-387B-11D4-86E1-00E0987270B9}"); });
    EXPECT_EQ(557, error.GetErrorCode());
    // The description repeats the id as it was passed, braces included, so the log shows which
    // spelling was not recognised.
    EXPECT_EQ("{036D1499-387B-11D4-86E1-00E0987270B9}", Utf8(error.GetDescription()));
    EXPECT_EQ(0, list.GetCount());
    // The bus information is created before the child is looked up, so there is nothing to release
    // when the protocol is unknown.
    EXPECT_EQ(0, services.lookups);

    // HART before the HART library installed its creator: no bus information class either.
    const SlaveAddressInfoCreator previous = SetSlaveAddressInfoCreator(nullptr);
    // kHart is a known id; it fails here only because no creator is installed. Code that refreshes
    // a HART list needs the creator set beforehand.
    EXPECT_EQ(557, CatchBaseException([&] { list.Refresh(u"/P", u"/P/x", kHart); }).GetErrorCode());
    // The creator is not tied to this test's objects. Leaving it null would make later HART tests
    // of the same process fail with 557.
    SetSlaveAddressInfoCreator(previous);
}

// ---- Sub-topology calls of the channel --------------------------------------------------------

namespace
{
// A parameter handler that allows every child and assigns addresses 10, 11, ...
class AddressingHandler : public IChannelParameterHandler
{
public:
    // One entry per call in call order, such as "validate add c1" or "added c1 at ch_Id", so a
    // test can compare order and arguments in one step.
    std::vector<std::string> calls;
    // Makes SetChildrenAddresses write an addressSetResult that the list's schema does not accept.
    bool invalidList = false;

    _bstr_t GetChannelParameters(const _bstr_t&, const _bstr_t&) override { return u""; }
    bool SetChannelParameters(const _bstr_t&, const _bstr_t&, const _bstr_t&) override { return true; }
    void OnChildTopologyChanged(const _bstr_t& channelId, CDTMProxy& child, bool added) override
    {
        calls.push_back(std::string(added ? "added " : "removed ") + Utf8(child.GetSystemTag()) + " at " +
                        Utf8(channelId));
    }
    bool ValidateChild(const _bstr_t&, CDTMProxy& child, bool adding) override
    {
        calls.push_back(std::string(adding ? "validate add " : "validate remove ") + Utf8(child.GetSystemTag()));
        return true;
    }
    void SetChildrenAddresses(const _bstr_t&, CDtmDeviceList& list) override
    {
        for (size_t i = 0; i < list.GetCount(); ++i)
        {
            // The node belongs to the list's own document, so the attributes set here are in the
            // text the channel hands back; nothing has to be written back to the list.
            IXMLDOMElementPtr device = list.GetAt(i).GetNode();
            device->setAttribute(u"busAddress", _variant_t(_bstr_t(std::to_string(10 + i).c_str())));
            device->setAttribute(u"addressSetResult", _variant_t(invalidList ? u"notAResult" : u"ok"));
        }
    }
};

// The HART category stands second and its id is in lower case, while the channel registers kHart
// in upper case. A child is therefore accepted only if all its categories are searched and the ids
// are compared without regard to case. An empty communication type leaves the entry out
// altogether.
std::string HartChildDocument(const std::string& communicationType)
{
    const std::string entry =
        communicationType.empty() ? "" : "<fdt:CommunicationTypeEntry communicationType='" + communicationType + "'/>";
    return "<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           "<fdt:DtmDeviceType><fdt:VersionInformation name='Gauge'/><fdt:BusCategories>"
           "<fdt:BusCategory busCategory='036D1499-387B-11D4-86E1-00E0987270B9'/>"
           "<fdt:BusCategory busCategory='036d1498-387b-11d4-86e1-00e0987270b9'>" + entry +
           "</fdt:BusCategory></fdt:BusCategories></fdt:DtmDeviceType><DtmDevice fdt:tag='G-1'/></FDT>";
}
} // namespace

// A HART category counts when its communication type is "required" or not given; "supported" alone
// is refused. Without a handler the answer is no as well, but no protocol error is logged, because
// the protocol itself matches.
TEST(ChannelSubTopology, ValidateAddChildNeedsAChildProtocolTheChannelSupports)
{
    struct Row
    {
        std::string document;
        bool withHandler;
        VARIANT_BOOL allowed;
        bool protocolError;
        const char* name;
    };
    const Row rows[] = {
        {HartChildDocument("required"), true, VARIANT_TRUE, false, "required HART, with handler"},
        {HartChildDocument(""), true, VARIANT_TRUE, false, "HART without communication type"},
        {HartChildDocument("required"), false, VARIANT_FALSE, false, "no handler"},
        {HartChildDocument("supported"), true, VARIANT_FALSE, true, "HART only supported"},
        {MasterSlaveChildDocument("1"), true, VARIANT_FALSE, true, "master-slave child"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SchemaCacheScope schemas;
        FakeDtm dtm;
        AddressingHandler handler;
        dtm.containerServices.dtms[u"child"] = CreateChildDtm(row.document, ChildBehaviour::Accepts);
        auto channel = CreateChannel(1, &dtm, nullptr, row.withHandler ? &handler : nullptr);
        ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"ch_Id")));
        ASSERT_EQ(S_OK, channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(u"HART")));
        LogTail log;
        // Starts as true, so a refusal has to be written by the call and cannot be a leftover of
        // the initial value.
        VARIANT_BOOL allowed = VARIANT_TRUE;
        // A refusal is not a COM failure: the call returns S_OK, and the answer is only in the out
        // parameter.
        EXPECT_EQ(S_OK, IFdtChannelSubTopologyPtr(channel.GetInterfacePtr())->ValidateAddChild(_bstr_t(u"child"), &allowed));
        EXPECT_EQ(row.allowed, allowed);
        EXPECT_EQ(row.protocolError, log.Contains("Protocol is not supported")) << log.Text();
        // The child is loaded to read its protocols and is given back in each row, whether it was
        // allowed or refused.
        EXPECT_EQ(1, dtm.containerServices.releases);
    }
}

TEST(ChannelSubTopology, AChildThatFailsOrIsMissingIsNotAdded)
{
    for (ChildBehaviour behaviour : {ChildBehaviour::FailsToGet, ChildBehaviour::AnswersGarbage})
    {
        FakeDtm dtm;
        AddressingHandler handler;
        dtm.containerServices.dtms[u"child"] = CreateChildDtm(HartChildDocument("required"), behaviour);
        auto channel = CreateChannel(1, &dtm, nullptr, &handler);
        ASSERT_EQ(S_OK, channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(u"HART")));
        VARIANT_BOOL allowed = VARIANT_TRUE;
        IFdtChannelSubTopologyPtr subTopology(channel.GetInterfacePtr());
        EXPECT_EQ(S_OK, subTopology->ValidateAddChild(_bstr_t(u"child"), &allowed));
        EXPECT_EQ(VARIANT_FALSE, allowed);
        EXPECT_EQ(S_OK, subTopology->ValidateAddChild(_bstr_t(u"missing"), &allowed));
        EXPECT_EQ(VARIANT_FALSE, allowed);
        // The handler is asked only about children whose protocols could be read, so it never sees
        // a proxy that failed to load.
        EXPECT_TRUE(handler.calls.empty());
        // One release for two calls: "missing" was never got, so only the failing child had to be
        // given back.
        EXPECT_EQ(dtm.containerServices.releases, 1);
    }
}

TEST(ChannelSubTopology, ChildTopologyChangesReachTheHandler)
{
    FakeDtm dtm;
    AddressingHandler handler;
    auto channel = CreateChannel(1, &dtm, nullptr, &handler);
    ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"ch_Id")));
    IFdtChannelSubTopologyPtr subTopology(channel.GetInterfacePtr());
    VARIANT_BOOL allowed = VARIANT_FALSE;
    // No DTM is registered under "c1" and the channel supports no protocol. Removing and
    // announcing a child need neither, since the handler gets a proxy that knows its system tag.
    EXPECT_EQ(S_OK, subTopology->ValidateRemoveChild(_bstr_t(u"c1"), &allowed));
    EXPECT_EQ(VARIANT_TRUE, allowed);
    EXPECT_EQ(S_OK, subTopology->OnAddChild(_bstr_t(u"c1")));
    EXPECT_EQ(S_OK, subTopology->OnRemoveChild(_bstr_t(u"c1")));
    const std::vector<std::string> expected = {"validate remove c1", "added c1 at ch_Id", "removed c1 at ch_Id"};
    EXPECT_EQ(expected, handler.calls);
    // None of them loaded the child.
    EXPECT_EQ(0, dtm.containerServices.lookups);

    // Without a handler: nothing allowed, nothing to tell.
    auto plain = CreateChannel(1, &dtm);
    // Set back to true, so that the false below has to come from the channel without a handler.
    allowed = VARIANT_TRUE;
    EXPECT_EQ(S_OK, IFdtChannelSubTopologyPtr(plain.GetInterfacePtr())->ValidateRemoveChild(_bstr_t(u"c1"), &allowed));
    EXPECT_EQ(VARIANT_FALSE, allowed);
}

// The channel parses the frame's list, lets the handler change it in place and returns the text.
// The sample holds two devices, so the handler assigns 10 and 11.
TEST(ChannelSubTopology, SetChildrenAddressesHandsTheListToTheHandler)
{
    SchemaCacheScope schemas;
    FakeDtm dtm;
    AddressingHandler handler;
    auto channel = CreateChannel(1, &dtm, nullptr, &handler);
    IFdtChannelSubTopology2Ptr subTopology(channel.GetInterfacePtr());
    BSTR changed = nullptr;
    EXPECT_EQ(S_OK, subTopology->SetChildrenAdresses(SampleDocument("DeviceList.xml"), &changed));
    const std::string text = Take(changed);
    EXPECT_NE(std::string::npos, text.find("busAddress=\"10\"")) << text;
    EXPECT_NE(std::string::npos, text.find("busAddress=\"11\"")) << text;
    // The handler never writes this tag, so it shows that the frame's own content comes back along
    // with the new addresses.
    EXPECT_NE(std::string::npos, text.find("PT-102")) << text;

    // A list the handler made invalid is not handed back.
    handler.invalidList = true;
    LogTail log;
    EXPECT_EQ(S_OK, subTopology->SetChildrenAdresses(SampleDocument("DeviceList.xml"), &changed));
    // The caller gets S_OK and an empty text; the reason is only in the log. An empty answer
    // therefore means that no address was assigned.
    EXPECT_EQ("", Take(changed));
    EXPECT_TRUE(log.Contains("CChannel::SetChildrenAdresses")) << log.Text();

    // Without a handler: an empty list and 528 in the log.
    auto plain = CreateChannel(1, &dtm);
    LogTail plainLog;
    EXPECT_EQ(S_OK, IFdtChannelSubTopology2Ptr(plain.GetInterfacePtr())
                        ->SetChildrenAdresses(SampleDocument("DeviceList.xml"), &changed));
    EXPECT_EQ("", Take(changed));
    EXPECT_TRUE(plainLog.Contains("Class is not initialized")) << plainLog.Text();
}
