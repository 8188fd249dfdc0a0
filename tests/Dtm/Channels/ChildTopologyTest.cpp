// The DTM's child topology requests to the frame's IFdtTopology, run on the
// frame thread against the fake frame, with the channel dictionary of the
// satellite library holding a HART process channel.
#include "ChannelTestSupport.h"

#include "Dtm/Channels/Channel.h"
#include "Dtm/Channels/ChildTopology.h"
#include "support/FakeFrame.h"

#include <gtest/gtest.h>

#include <functional>

using namespace channeltest;
using testsupport::FakeFrame;

namespace
{
// Key under which the fake frame's log scripts, counts and returns these calls. Both GetChildren
// and GetLinkedDTMs end up in this one frame method.
constexpr const char* kGetChildNodes = "IFdtTopology::GetChildNodes";

// Converts to plain strings, keeping order and duplicates, so that EXPECT_EQ can compare whole
// lists and print them.
std::vector<std::string> Texts(const std::vector<_bstr_t>& list)
{
    std::vector<std::string> texts;
    for (const _bstr_t& text : list)
        texts.push_back(Utf8(text));
    return texts;
}

// The channels by name in one dictionary, as the DTM object's channels part
// finds them.
struct DictionaryLookup final : IChannelLookup
{
    explicit DictionaryLookup(IFdtChannelCollectionPtr collection) : dictionary(std::move(collection)) {}
    IFdtChannelPtr FindChannelByName(const _bstr_t& channelName) override
    {
        return CChildTopology::FindChannelByName(dictionary, channelName);
    }
    IFdtChannelCollectionPtr dictionary;
};

// The frame lives for the whole test, so scripted answers and logged calls carry over from one
// WithDtm call to the next. The DTM, its dictionary and its channel are built anew in each call.
class ChildTopologyTest : public ::testing::Test
{
protected:
    // Runs `work` on the frame thread with a DTM whose dictionary holds one
    // HART channel under `channelId`.
    void WithDtm(const std::function<void(CChildTopology&, FakeDtm&)>& work,
                 const std::u16string& channelId = u"pressureValue_Id")
    {
        // The lambda captures by reference, and the tests read the frame's log right after
        // WithDtm, so both rely on Run returning only when the work is done. All COM objects made
        // here are also released inside the lambda.
        frame.Run([&] {
            FakeDtm dtm;
            // This container is how the topology reaches the fake frame; without it there would be
            // no IFdtTopology to ask.
            dtm.containerServices.container = frame.Container();
            IFdtChannelCollectionPtr dictionary = CreateChannelDictionary();
            {
                // The inner scope drops the local reference, leaving the channel to the dictionary
                // while the work runs. The channel is given a pointer to the local dtm, so it must
                // not be used after the lambda ends.
                auto channel = CreateChannel(kChannelModeProcessValue, &dtm);
                EXPECT_EQ(S_OK, channel->SetChannelId(_bstr_t(channelId.c_str())));
                // Add and RemoveAll are called through IChannelDictionary, a second interface of
                // the object that the lookup searches as a channel collection.
                IChannelDictionaryPtr(dictionary.GetInterfacePtr())->Add(_bstr_t(channelId.c_str()), channel);
            }
            DictionaryLookup lookup(dictionary);
            channels = &lookup;
            CChildTopology topology(dtm.status, dtm.containerServices, lookup);
            // A failed ASSERT inside the work returns from the work only, so the cleanup below
            // still runs.
            work(topology, dtm);
            // The lookup is a local of this lambda, so the pointer is cleared before it goes out
            // of scope. The dictionary is emptied next, while the dtm that its channel was given
            // still exists.
            channels = nullptr;
            IChannelDictionaryPtr(dictionary.GetInterfacePtr())->RemoveAll();
            dtm.containerServices.container = nullptr;
        });
    }

    FakeFrame frame;
    // The lookup the topology of WithDtm finds its channels with, while it runs.
    IChannelLookup* channels = nullptr;
};
} // namespace

TEST_F(ChildTopologyTest, GetChildrenAppendsTheSystemTagsOfTheFrameAnswerInOrder)
{
    // The answer has to be scripted before WithDtm, since the request is made inside it.
    frame.Log().SetText(kGetChildNodes, std::u16string(SampleDocument("Topology.xml")));
    WithDtm([&](CChildTopology& topology, FakeDtm&) {
        // The entry already in the list shows that GetChildren appends and does not replace.
        std::vector<_bstr_t> list{_bstr_t(u"earlier")};
        topology.GetChildren(u"pressureValue_Id", list);
        const std::vector<std::string> expected = {"earlier", "{6F3A1C20-0001-4C1D-9B7A-000000000001}",
                                                   "{6F3A1C20-0001-4C1D-9B7A-000000000002}",
                                                   "{6F3A1C20-0001-4C1D-9B7A-000000000003}"};
        EXPECT_EQ(expected, Texts(list));
    });
    const auto call = frame.Log().Last(kGetChildNodes);
    // ASSERT, not EXPECT, because the call is dereferenced in the next lines.
    ASSERT_TRUE(call);
    EXPECT_EQ("/Project/PT-101", call->Utf8(0));
    // The channel path is the DTM's system tag, a slash and the channel id: "/Project/PT-101" from
    // FakeStatus plus "pressureValue_Id".
    EXPECT_EQ("/Project/PT-101/pressureValue_Id", call->Utf8(1));

    // An answer without DtmSystemTag appends nothing and is no error.
    frame.Log().SetText(kGetChildNodes, u"<FDT/>");
    WithDtm([&](CChildTopology& topology, FakeDtm&) {
        std::vector<_bstr_t> list;
        topology.GetChildren(u"pressureValue_Id", list);
        EXPECT_TRUE(list.empty());
    });
}

TEST_F(ChildTopologyTest, NamesAndTagsWithQuotesBracesAndAngleBracketsStayTexts)
{
    // The XML entities must arrive decoded: {a'b&lt;c} becomes {a'b<c}, and x&apos;] becomes x'].
    frame.Log().SetText(kGetChildNodes,
                        u"<FDT><DtmSystemTag systemTag=\"{a'b&lt;c}\"/><DtmSystemTag systemTag='x&apos;]'/></FDT>");
    WithDtm(
        [&](CChildTopology& topology, FakeDtm&) {
            std::vector<_bstr_t> list;
            // The channel name mixes both kinds of quotes, braces and an angle bracket, so code
            // that pasted it into a query or a format string would fail to find the channel.
            topology.GetChildren(u"ch'{<}\"", list);
            EXPECT_EQ((std::vector<std::string>{"{a'b<c}", "x']"}), Texts(list));
            std::vector<_bstr_t> linked;
            topology.GetLinkedDTMs(u"/P'[0]", u"/P'[0]/ch'{<}\"", linked);
            EXPECT_EQ(2u, linked.size());
        },
        u"ch'{<}\"");
    const auto call = frame.Log().Last(kGetChildNodes);
    ASSERT_TRUE(call);
    // The last logged call is the one from GetLinkedDTMs, whose second argument must reach the
    // frame unchanged.
    EXPECT_EQ("/P'[0]/ch'{<}\"", call->Utf8(1));
}

TEST_F(ChildTopologyTest, AFrameWithoutTopologyInterface)
{
    frame.RemoveInterface(uuidof<IFdtTopology>());
    WithDtm([&](CChildTopology& topology, FakeDtm&) {
        // The three requests that name a channel must fail alike: error 540 with the missing
        // interface as its description.
        for (const auto& request : std::vector<std::function<void()>>{
                 [&] {
                     std::vector<_bstr_t> list;
                     topology.GetChildren(u"pressureValue_Id", list);
                 },
                 [&] { topology.CreateChild(u"pressureValue_Id", u"<child/>"); },
                 [&] { topology.DeleteChild(u"pressureValue_Id", u"<child/>"); }})
        {
            const CBaseException error = CatchBaseException(request);
            EXPECT_EQ(540, error.GetErrorCode());
            EXPECT_EQ("IFdtTopology", Utf8(error.GetDescription()));
        }
        LogTail log;
        std::vector<_bstr_t> list{_bstr_t(u"kept")};
        // GetLinkedDTMs takes the same situation as a logged warning: it does not throw, writes at
        // level 2 and leaves the caller's list as it was.
        topology.GetLinkedDTMs(u"/Project", u"/Project/x", list);
        EXPECT_EQ(1u, list.size());
        EXPECT_TRUE(log.Contains("Level: 2, PT-101")) << log.Text();
        // The message is matched literally, so the text here and the logged one have to change
        // together.
        EXPECT_TRUE(log.Contains("Container application does not suppoert IFdtTopology")) << log.Text();
    });
}

TEST_F(ChildTopologyTest, AnUnknownChannelIsRefusedBeforeTheFrameIsAsked)
{
    WithDtm([&](CChildTopology& topology, FakeDtm&) {
        std::vector<_bstr_t> list;
        // 582 is the error for a channel name that the dictionary does not hold. All three
        // requests look the channel up, so each of them must raise it.
        EXPECT_EQ(582, CatchBaseException([&] { topology.GetChildren(u"missing_Id", list); }).GetErrorCode());
        EXPECT_EQ(582, CatchBaseException([&] { topology.CreateChild(u"missing_Id", u"c"); }).GetErrorCode());
        EXPECT_EQ(582, CatchBaseException([&] { topology.DeleteChild(u"missing_Id", u"c"); }).GetErrorCode());
        // Found by its exact name only.
        EXPECT_EQ(582, CatchBaseException([&] { channels->FindChannelByName(u"PRESSUREVALUE_ID"); }).GetErrorCode());
        EXPECT_TRUE(channels->FindChannelByName(u"pressureValue_Id"));
    });
    // The zero counts prove the order: the channel lookup fails before any frame method is called.
    EXPECT_EQ(0u, frame.Log().Count(kGetChildNodes));
    EXPECT_EQ(0u, frame.Log().Count("IFdtTopology::CreateChild"));
    EXPECT_EQ(0u, frame.Log().Count("IFdtTopology::DeleteChild"));
    // A null dictionary is told apart from an unknown name: it raises _com_error and not a
    // CBaseException with 582.
    EXPECT_THROW(CChildTopology::FindChannelByName(nullptr, u"x"), _com_error);
}

TEST_F(ChildTopologyTest, CreateAndDeleteChildReportTheFrameAnswer)
{
    frame.Log().SetText("IFdtTopology::CreateChild", u"<created/>");
    WithDtm([&](CChildTopology& topology, FakeDtm&) {
        EXPECT_EQ("<created/>", Utf8(topology.CreateChild(u"pressureValue_Id", u"<child a='1'/>")));
        // Has no result to compare; the step passes when a consenting frame causes no exception.
        topology.DeleteChild(u"pressureValue_Id", u"<child a='1'/>");
    });
    const auto create = frame.Log().Last("IFdtTopology::CreateChild");
    ASSERT_TRUE(create);
    // CreateChild passes the document first and the channel path second, while GetChildNodes takes
    // the DTM's system tag first and the path second.
    EXPECT_EQ("<child a='1'/>", create->Utf8(0));
    EXPECT_EQ("/Project/PT-101/pressureValue_Id", create->Utf8(1));

    // One scripted frame answer with the error text it must produce. The method name selects both
    // the frame call to script and the topology request to make.
    struct Row
    {
        const char* method;
        bool fail; // else: success with a refusal
        const char* description;
    };
    // -2147467259 is E_FAIL (0x80004005) printed as a signed 32-bit number. In the first row the
    // call itself succeeds, so the text says hr=0 although the refusal still raises an error. The
    // last row shows that the error names the request GetChildren, not the frame's GetChildNodes.
    const Row rows[] = {
        {"IFdtTopology::DeleteChild", false, "IFdtTopology::DeleteChild hr=0"},
        {"IFdtTopology::DeleteChild", true, "IFdtTopology::DeleteChild hr=-2147467259"},
        {"IFdtTopology::CreateChild", true, "IFdtTopology::CreateChild hr=-2147467259"},
        {"IFdtTopology::GetChildNodes", true, "IFdtTopology::GetChildren hr=-2147467259"},
    };
    for (const Row& row : rows)
    {
        // Names the row in failure messages, which would otherwise all point to the same lines.
        SCOPED_TRACE(row.description);
        if (row.fail)
            frame.Log().AnswerFailure(row.method, E_FAIL);
        else
            frame.Log().AnswerNo(row.method);
        WithDtm([&](CChildTopology& topology, FakeDtm&) {
            const CBaseException error = CatchBaseException([&] {
                std::vector<_bstr_t> list;
                if (std::string(row.method) == "IFdtTopology::DeleteChild")
                    topology.DeleteChild(u"pressureValue_Id", u"c");
                else if (std::string(row.method) == "IFdtTopology::CreateChild")
                    topology.CreateChild(u"pressureValue_Id", u"c");
                else
                    topology.GetChildren(u"pressureValue_Id", list);
            });
            // A refusal and a failed call share code 583; only the hr in the description separates
            // them.
            EXPECT_EQ(583, error.GetErrorCode());
            EXPECT_EQ(row.description, Utf8(error.GetDescription()));
        });
        // The frame outlives the loop pass, so the method is set back to consenting before the
        // next row scripts its own answer.
        frame.Log().AnswerYes(row.method);
    }
}

TEST_F(ChildTopologyTest, GetLinkedDtmsLogsFailuresAndKeepsWhatItHad)
{
    frame.Log().AnswerFailure(kGetChildNodes, E_FAIL);
    WithDtm([&](CChildTopology& topology, FakeDtm&) {
        LogTail log;
        std::vector<_bstr_t> list{_bstr_t(u"kept")};
        topology.GetLinkedDTMs(u"/Project", u"/Project/x", list);
        EXPECT_EQ(1u, list.size());
        // The log entry holds a line break followed by the HRESULT in decimal, here E_FAIL again.
        EXPECT_TRUE(log.Contains("IFdtContainer::GetChildNodes failed!\n-2147467259")) << log.Text();
    });
    // Lifts the scripted failure first, so that the text set next is delivered with a successful
    // call.
    frame.Log().AnswerYes(kGetChildNodes);

    // Garbage from the frame: GetChildren raises the loader's 526,
    // GetLinkedDTMs logs it.
    frame.Log().SetText(kGetChildNodes, u"<FDT><DtmSystemTag systemTag='a'>");
    WithDtm([&](CChildTopology& topology, FakeDtm&) {
        std::vector<_bstr_t> list;
        // The answer never closes its FDT element. The tag 'a' stands before the break, yet it
        // must not reach the list, which is still empty when checked after both calls.
        EXPECT_EQ(526, CatchBaseException([&] { topology.GetChildren(u"pressureValue_Id", list); }).GetErrorCode());
        LogTail log;
        topology.GetLinkedDTMs(u"/Project", u"/Project/x", list);
        EXPECT_TRUE(list.empty());
        // A broken answer is logged at level 1, whereas a frame without the topology interface
        // gives level 2.
        EXPECT_TRUE(log.Contains("Level: 1, PT-101")) << log.Text();
    });
}

TEST_F(ChildTopologyTest, OnlyGetLinkedDtmsValidatesTheAnswer)
{
    // Declared at the top so that it lasts through both requests; the second one needs the schemas
    // to judge the answer.
    SchemaCacheScope schemas;
    // Well formed, but not what the device-list schema of its namespace allows.
    frame.Log().SetText(kGetChildNodes,
                        u"<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DtmSystemTag systemTag='a'/></FDT>");
    WithDtm([&](CChildTopology& topology, FakeDtm&) {
        std::vector<_bstr_t> children;
        topology.GetChildren(u"pressureValue_Id", children);
        // GetChildren takes the tag 'a' from the same answer that GetLinkedDTMs rejects below, so
        // adding validation to GetChildren would break this check.
        EXPECT_EQ((std::vector<std::string>{"a"}), Texts(children));
        LogTail log;
        std::vector<_bstr_t> linked;
        topology.GetLinkedDTMs(u"/Project", u"/Project/x", linked);
        // The whole answer is dropped when validation fails, including the tag that could have
        // been read from it.
        EXPECT_TRUE(linked.empty());
        EXPECT_TRUE(log.Contains("Level: 1, PT-101")) << log.Text();
        EXPECT_TRUE(log.Contains("Invalid XML format")) << log.Text();
    });
}

TEST_F(ChildTopologyTest, TheOutgoingCheckRefusesEveryRequest)
{
    // A usable answer is scripted on purpose: a request that skipped the check would fill the list
    // and show up in the count at the end.
    frame.Log().SetText(kGetChildNodes, std::u16string(SampleDocument("Topology.xml")));
    WithDtm([&](CChildTopology& topology, FakeDtm& dtm) {
        // From here FakeStatus::VerifyCondition throws 525 for the topology condition. Three
        // requests let it through to the caller, while GetLinkedDTMs catches it and writes it to
        // the log.
        dtm.status.refusedOutgoing = {DTMOutgoingCondition_IFdtTopology};
        std::vector<_bstr_t> list;
        EXPECT_EQ(525, CatchBaseException([&] { topology.GetChildren(u"pressureValue_Id", list); }).GetErrorCode());
        EXPECT_EQ(525, CatchBaseException([&] { topology.CreateChild(u"pressureValue_Id", u"c"); }).GetErrorCode());
        EXPECT_EQ(525, CatchBaseException([&] { topology.DeleteChild(u"pressureValue_Id", u"c"); }).GetErrorCode());
        LogTail log;
        topology.GetLinkedDTMs(u"/Project", u"/Project/x", list);
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(log.Contains("Operation rejected by the state machine")) << log.Text();
    });
    // No call was logged, so the state check comes before the frame is asked, for GetLinkedDTMs as
    // well.
    EXPECT_EQ(0u, frame.Log().Count(kGetChildNodes));
}
