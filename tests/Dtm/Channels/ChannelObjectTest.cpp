// The channel object as the frame sees it: which interfaces each channel
// mode opens, forwarding to the communication handler, the state checks and
// the failure conventions.
#include "ChannelTestSupport.h"

#include "Dtm/Channels/Channel.h"
#include "Dtm/Channels/IChannelCommunicationHandler.h"
#include "Framework/CatchChain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace channeltest;

namespace
{
// The channel compares this id as text without regard to letter case, but not as a parsed GUID.
// The lower-case form is accepted further down, while the same id in braces is refused.
constexpr const WCHAR* kHart = u"036D1498-387B-11D4-86E1-00E0987270B9";

// Records every forwarded call with its context and answers TRUE.
class RecordingHandler : public IChannelCommunicationHandler
{
public:
    // One text per call, the handler method and the invoke id, in order of arrival, so a test can
    // compare the whole sequence with one vector.
    std::vector<std::string> calls;
    // Overwritten by each call, so it tells about the latest one.
    void* lastContext = nullptr;

    HRESULT ConnectRequest(IFdtCommunicationEvents*, BSTR invokeId, BSTR protocolId, BSTR, VARIANT_BOOL* result,
                           void* context) override
    {
        // The protocol id is recorded as it arrived. The expected "c1" entry is therefore in lower
        // case, which shows that the caller's spelling is passed on and not the registered one.
        return Answer("ConnectRequest " + Utf8(_bstr_t(invokeId)) + " " + Utf8(_bstr_t(protocolId)), result, context);
    }
    HRESULT DisconnectRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result, void* context) override
    {
        return Answer("DisconnectRequest " + Utf8(_bstr_t(invokeId)), result, context);
    }
    HRESULT TransactionRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result, void* context) override
    {
        return Answer("TransactionRequest " + Utf8(_bstr_t(invokeId)), result, context);
    }
    HRESULT SubTopologyScanRequest(BSTR invokeId, VARIANT_BOOL* result, void* context) override
    {
        return Answer("SubTopologyScanRequest " + Utf8(_bstr_t(invokeId)), result, context);
    }
    HRESULT ScanRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result, void* context) override
    {
        return Answer("ScanRequest " + Utf8(_bstr_t(invokeId)), result, context);
    }
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result, void* context) override
    {
        return Answer("CancelAction " + Utf8(_bstr_t(invokeId)), result, context);
    }
    HRESULT Abort(BSTR reference, void* context) override
    {
        // Abort has no result pointer, so it records the call itself instead of going through
        // Answer.
        calls.push_back("Abort " + Utf8(_bstr_t(reference)));
        lastContext = context;
        return E_FAIL; // the channel does not look at it
    }

private:
    // Shared end of the handler methods that have a result. It answers TRUE but returns a failure
    // code, so a channel that passed the HRESULT on would fail the S_OK checks. The result pointer
    // is written without a test and must not be null.
    HRESULT Answer(const std::string& call, VARIANT_BOOL* result, void* context)
    {
        calls.push_back(call);
        lastContext = context;
        *result = VARIANT_TRUE;
        return E_UNEXPECTED; // the channel does not look at it
    }
};

// Tells whether the object hands out the interface. A refusal must also follow the COM convention,
// E_NOINTERFACE with the output pointer cleared, or the calling test fails.
bool Answers(IUnknown* object, REFIID iid)
{
    // Starts as a non-null value, so the null check below proves that QueryInterface cleared the
    // pointer itself.
    void* pv = reinterpret_cast<void*>(1);
    const HRESULT hr = object->QueryInterface(iid, &pv);
    if (SUCCEEDED(hr))
    {
        // Balances the reference that the successful QueryInterface added. Without it each
        // positive answer would leak the channel.
        static_cast<IUnknown*>(pv)->Release();
        return true;
    }
    EXPECT_EQ(E_NOINTERFACE, hr);
    EXPECT_EQ(nullptr, pv);
    return false;
}
} // namespace

// The modes are bits. Bit 1 opens all five optional interfaces, bit 2 opens communication and
// function block data, and bit 4 opens none of them.
TEST(ChannelObject, ModesDecideWhichInterfacesQueryInterfaceHandsOut)
{
    struct Row
    {
        LONG modes;
        // The columns stand in the order of the initialisers below. Changing the order here
        // silently changes what each row expects.
        bool communication, functionBlock, subTopology, subTopology2, scan;
    };
    // Combined modes give the union of their bits: 3 is 1|2 and opens as much as 1 alone, 6 is 2|4
    // and opens as much as 2 alone.
    const Row rows[] = {
        {4, false, false, false, false, false}, // the HART process channels of this DTM
        {2, true, true, false, false, false},
        {1, true, true, true, true, true},
        {3, true, true, true, true, true},
        {6, true, true, false, false, false},
        {0, false, false, false, false, false},
    };
    FakeDtm dtm;
    for (const Row& row : rows)
    {
        SCOPED_TRACE("modes " + std::to_string(row.modes));
        auto channel = CreateChannel(row.modes, &dtm);
        // These four interfaces do not depend on the modes; even the row with modes 0 must hand
        // them out.
        EXPECT_TRUE(Answers(channel, uuidof<IUnknown>()));
        EXPECT_TRUE(Answers(channel, uuidof<IDispatch>()));
        EXPECT_TRUE(Answers(channel, uuidof<IChannelConfiguration>()));
        EXPECT_TRUE(Answers(channel, uuidof<IFdtChannel>()));
        EXPECT_EQ(row.communication, Answers(channel, uuidof<IFdtCommunication>()));
        EXPECT_EQ(row.functionBlock, Answers(channel, uuidof<IFdtFunctionBlockData>()));
        EXPECT_EQ(row.subTopology, Answers(channel, uuidof<IFdtChannelSubTopology>()));
        EXPECT_EQ(row.subTopology2, Answers(channel, uuidof<IFdtChannelSubTopology2>()));
        EXPECT_EQ(row.scan, Answers(channel, uuidof<IFdtChannelScan>()));
        // An interface the channel refuses in every mode, so the refusal convention in Answers is
        // checked in the rows for 1 and 3 too, where the other queries succeed.
        EXPECT_FALSE(Answers(channel, uuidof<IDtmParameter>()));
        // No row uses -1, so a GetChannelModes that returned S_OK without writing would be
        // noticed.
        LONG modes = -1;
        EXPECT_EQ(S_OK, channel->GetChannelModes(&modes));
        EXPECT_EQ(row.modes, modes);
    }
}

TEST(ChannelObject, ModesAreReadAtEveryQueryAndIdentityHolds)
{
    FakeDtm dtm;
    // A plain pointer to the object behind the interface, needed to call Initialize. The smart
    // pointer keeps the object alive while it is used.
    CChannel* object = nullptr;
    auto channel = CreateChannel(4, &dtm, nullptr, nullptr, nullptr, &object);
    EXPECT_FALSE(Answers(channel, uuidof<IFdtChannelScan>()));
    // Changes the modes of the living object from 4 to 1. The scan interface refused a line
    // earlier must now open, so the answer may not be fixed at creation.
    object->Initialize(1, &dtm, nullptr, nullptr, nullptr);
    IFdtChannelScanPtr scan(channel.GetInterfacePtr());
    ASSERT_TRUE(scan);
    // COM identity: asking for IUnknown must give the same pointer whichever interface is asked.
    // Callers compare these pointers to tell whether two interfaces belong to one object.
    IUnknownPtr fromScan(scan.GetInterfacePtr());
    IUnknownPtr fromConfiguration(channel.GetInterfacePtr());
    EXPECT_EQ(fromScan.GetInterfacePtr(), fromConfiguration.GetInterfacePtr());
    // The interface is open at this point, so the null output pointer alone causes the failure.
    EXPECT_EQ(E_POINTER, channel->QueryInterface(uuidof<IFdtChannelScan>(), nullptr));
}

TEST(ChannelObject, ForwardsCommunicationRequestsWithTheHandlerContext)
{
    FakeDtm dtm;
    RecordingHandler handler;
    // The value is never read; its address serves as a recognisable context pointer.
    int context = 0;
    auto channel = CreateChannel(1, &dtm, &handler, nullptr, &context);
    // ConnectRequest carries a protocol id and is refused for one that was not added, so this must
    // come before the first connect.
    ASSERT_EQ(S_OK, channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(u"HART")));
    IFdtCommunicationPtr communication(channel.GetInterfacePtr());
    IFdtChannelSubTopologyPtr subTopology(channel.GetInterfacePtr());
    IFdtChannelScanPtr scan(channel.GetInterfacePtr());
    // Stops here if an interface is closed, because the calls below would go through null
    // pointers.
    ASSERT_TRUE(communication && subTopology && scan);

    VARIANT_BOOL result = VARIANT_FALSE;
    // The protocol id matches in another letter case.
    EXPECT_EQ(S_OK, communication->ConnectRequest(nullptr, _bstr_t(u"c1"),
                                                  _bstr_t(u"036d1498-387b-11d4-86e1-00e0987270b9"), _bstr_t(u"<x/>"),
                                                  &result));
    // The variable started as FALSE, so TRUE came from the handler, although the handler returned
    // E_UNEXPECTED and the channel S_OK.
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(S_OK, communication->DisconnectRequest(_bstr_t(u"d1"), _bstr_t(u""), &result));
    EXPECT_EQ(S_OK, communication->TransactionRequest(_bstr_t(u"t1"), _bstr_t(u""), &result));
    EXPECT_EQ(S_OK, communication->Abort(_bstr_t(u"a1")));
    // Two interfaces have a ScanRequest. The one of the sub-topology takes no document and reaches
    // the handler as SubTopologyScanRequest, the one of the scan interface as ScanRequest.
    EXPECT_EQ(S_OK, subTopology->ScanRequest(_bstr_t(u"s1"), &result));
    EXPECT_EQ(S_OK, scan->ScanRequest(_bstr_t(u"s2"), _bstr_t(u""), &result));
    EXPECT_EQ(S_OK, scan->CancelAction(_bstr_t(u"x1"), &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    const std::vector<std::string> expected = {
        "ConnectRequest c1 036d1498-387b-11d4-86e1-00e0987270b9",
        "DisconnectRequest d1",
        "TransactionRequest t1",
        "Abort a1",
        "SubTopologyScanRequest s1",
        "ScanRequest s2",
        "CancelAction x1",
    };
    EXPECT_EQ(expected, handler.calls);
    // The context is the one of the last call, CancelAction, which came through the scan
    // interface.
    EXPECT_EQ(&context, handler.lastContext);

    // An unsupported protocol is refused before the handler.
    LogTail log;
    // Set back to TRUE, so FALSE below shows that the refusal wrote the result.
    result = VARIANT_TRUE;
    // The registered id wrapped in braces. It names the same GUID, but the texts differ, so it
    // counts as another protocol.
    EXPECT_EQ(S_OK, communication->ConnectRequest(nullptr, _bstr_t(u"c2"), _bstr_t((u"{" + std::u16string(kHart) + u"}").c_str()),
                                                  _bstr_t(u""), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    // An unchanged count shows that the refused connect did not reach the handler.
    EXPECT_EQ(expected.size(), handler.calls.size());
    EXPECT_TRUE(log.Contains("Protocol is not supported")) << log.Text();
}

TEST(ChannelObject, WithoutHandlerRequestsAreRefusedWithoutProtocolTest)
{
    FakeDtm dtm;
    // No handler is given and no protocol is added, so ConnectRequest has two reasons to refuse,
    // and the log shows which is tested first.
    auto channel = CreateChannel(1, &dtm);
    IFdtCommunicationPtr communication(channel.GetInterfacePtr());
    IFdtChannelScanPtr scan(channel.GetInterfacePtr());
    LogTail log;
    VARIANT_BOOL result = VARIANT_TRUE;
    // No protocols at all: the missing handler is reported, not the protocol.
    EXPECT_EQ(S_OK, communication->ConnectRequest(nullptr, _bstr_t(u"c"), _bstr_t(u"unknown"), _bstr_t(u""), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    const std::string text = log.Text();
    // The missing handler is logged with level 1 and the name of the method. The caller sees
    // nothing but S_OK and FALSE, so the log is where the reason can be found.
    EXPECT_NE(std::string::npos, text.find("Level: 1, PT-101")) << text;
    EXPECT_NE(std::string::npos, text.find("CChannel::ConnectRequest")) << text;
    EXPECT_NE(std::string::npos, text.find("Class is not initialized")) << text;
    EXPECT_EQ(std::string::npos, text.find("Protocol is not supported")) << text;

    result = VARIANT_TRUE;
    // The scan interface follows the same convention as the communication interface: S_OK with
    // FALSE.
    EXPECT_EQ(S_OK, scan->CancelAction(_bstr_t(u"x"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    // Abort has no result to set to FALSE, so without a handler it still answers S_OK.
    EXPECT_EQ(S_OK, communication->Abort(_bstr_t(u"a")));
}

TEST(ChannelObject, EveryFdtMethodRefusedByTheStateAnswersFalseOrEmpty)
{
    struct Row
    {
        // The one condition that the fake DTM refuses while the row runs.
        DTMCondition condition;
        const char* method;
        // Takes IUnknown so that each row can query the interface it needs, and turns BSTR,
        // VARIANT_BOOL and HRESULT answers into text that one loop can compare.
        std::function<std::string(IUnknown*)> call; // the answer as text
    };
    // The lambdas below that use this capture it by reference, so it has to live as long as the
    // rows.
    auto boolText = [](VARIANT_BOOL value) { return std::string(value == VARIANT_TRUE ? "TRUE" : "FALSE"); };
    const std::vector<Row> rows = {
        {DTMCondition_IFdtChannel, "GetChannelPath",
         [](IUnknown* c) { BSTR t = nullptr; IFdtChannelPtr(c)->GetChannelPath(&t); return Take(t); }},
        {DTMCondition_IFdtChannel, "GetChannelParameters",
         [](IUnknown* c) {
             BSTR t = nullptr;
             IFdtChannelPtr(c)->GetChannelParameters(_bstr_t(u""), _bstr_t(kHart), &t);
             return Take(t);
         }},
        {DTMCondition_IFdtChannel, "SetChannelParameters",
         [&](IUnknown* c) {
             // Starts as TRUE, so the text "FALSE" appears only if the channel wrote the refusal.
             VARIANT_BOOL r = VARIANT_TRUE;
             IFdtChannelPtr(c)->SetChannelParameters(_bstr_t(u""), _bstr_t(kHart),
                                                     SampleDocument("HARTChannelParameters.xml"), &r);
             return boolText(r);
         }},
        {DTMCondition_IFdtCommunication_GetSupportedProtocols, "GetSupportedProtocols",
         [](IUnknown* c) { BSTR t = nullptr; IFdtCommunicationPtr(c)->GetSupportedProtocols(&t); return Take(t); }},
        {DTMCondition_IFdtFunctionBlockData, "GetFailSafeData",
         [](IUnknown* c) {
             BSTR t = nullptr;
             IFdtFunctionBlockDataPtr(c)->GetFailSafeData(_bstr_t(u""), &t);
             return Take(t);
         }},
        {DTMCondition_IFdtChannelSubTopology2_SetChildrenAddresses, "SetChildrenAdresses",
         [](IUnknown* c) {
             BSTR t = nullptr;
             // The interface spells this method with one "d", the condition with two; both
             // spellings are needed to compile.
             IFdtChannelSubTopology2Ptr(c)->SetChildrenAdresses(_bstr_t(u""), &t);
             return Take(t);
         }},
        {DTMCondition_IFdtChannelSubTopology_ValidateAddChild, "ValidateAddChild",
         [&](IUnknown* c) {
             VARIANT_BOOL r = VARIANT_TRUE;
             IFdtChannelSubTopologyPtr(c)->ValidateAddChild(_bstr_t(u"child"), &r);
             return boolText(r);
         }},
        {DTMCondition_IFdtChannelSubTopology_ValidateRemoveChild, "ValidateRemoveChild",
         [&](IUnknown* c) {
             VARIANT_BOOL r = VARIANT_TRUE;
             IFdtChannelSubTopologyPtr(c)->ValidateRemoveChild(_bstr_t(u"child"), &r);
             return boolText(r);
         }},
        {DTMCondition_IFdtChannelSubTopology_OnAddChild, "OnAddChild",
         [](IUnknown* c) { return std::to_string(IFdtChannelSubTopologyPtr(c)->OnAddChild(_bstr_t(u"child"))); }},
        {DTMCondition_IFdtChannelSubTopology_OnRemoveChild, "OnRemoveChild",
         [](IUnknown* c) { return std::to_string(IFdtChannelSubTopologyPtr(c)->OnRemoveChild(_bstr_t(u"child"))); }},
    };
    // Each row gets its own DTM and channel, so no refused condition or stored value carries over
    // to the next.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.method);
        FakeDtm dtm;
        // 1 | 4 gives 5: bit 1 opens the communication, function block and sub-topology interfaces
        // that the rows query.
        auto channel = CreateChannel(1 | 4, &dtm);
        // Id and protocol are set before the refusal is switched on, so neither the setup nor a
        // lack of data can cause the empty answer.
        ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
        ASSERT_EQ(S_OK, channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(u"HART")));
        // Allowed: a real answer (or at least no refusal in the log).
        dtm.status.refusedConditions = {row.condition};
        // Created after the setup, so it shows just what the call under test logs.
        LogTail log;
        const std::string answer = row.call(channel);
        // Empty is the refusal for texts, FALSE for booleans, and "0", which is S_OK, for the two
        // methods that return nothing but an HRESULT. A successful OnAddChild could also give "0",
        // so the log check below is what proves the refusal.
        EXPECT_TRUE(answer.empty() || answer == "FALSE" || answer == "0") << answer;
        EXPECT_TRUE(log.Contains("Operation rejected by the state machine")) << log.Text();
    }
}

TEST(ChannelObject, NullResultPointersAndSequenceMethods)
{
    FakeDtm dtm;
    // SequenceBegin would be refused if it asked for the state. The empty log further down shows
    // that it does not ask.
    dtm.status.refusedConditions = {DTMCondition_IFdtCommunication_SequenceBegin};
    auto channel = CreateChannel(1, &dtm);
    IFdtChannelPtr fdtChannel(channel.GetInterfacePtr());
    IFdtCommunicationPtr communication(channel.GetInterfacePtr());
    IFdtFunctionBlockDataPtr functionBlock(channel.GetInterfacePtr());
    IFdtChannelSubTopologyPtr subTopology(channel.GetInterfacePtr());
    IFdtChannelSubTopology2Ptr subTopology2(channel.GetInterfacePtr());
    IFdtChannelScanPtr scan(channel.GetInterfacePtr());
    LogTail log;
    const _bstr_t none(u"");
    // The null test must come before all others. This channel has no handler, protocol or id, and
    // yet each call answers E_POINTER and none of those lacks is logged.
    EXPECT_EQ(E_POINTER, channel->GetChannelModes(nullptr));
    EXPECT_EQ(E_POINTER, channel->GetChannelId(nullptr));
    EXPECT_EQ(E_POINTER, channel->GetChannelTag(nullptr));
    EXPECT_EQ(E_POINTER, channel->GetParameterXML(nullptr));
    EXPECT_EQ(E_POINTER, channel->IsChannelProtected(nullptr));
    EXPECT_EQ(E_POINTER, channel->GetSupportedProtocolsXML(nullptr));
    EXPECT_EQ(E_POINTER, fdtChannel->GetChannelPath(nullptr));
    EXPECT_EQ(E_POINTER, fdtChannel->GetChannelParameters(none, none, nullptr));
    EXPECT_EQ(E_POINTER, fdtChannel->SetChannelParameters(none, none, none, nullptr));
    EXPECT_EQ(E_POINTER, communication->ConnectRequest(nullptr, none, none, none, nullptr));
    EXPECT_EQ(E_POINTER, communication->DisconnectRequest(none, none, nullptr));
    EXPECT_EQ(E_POINTER, communication->TransactionRequest(none, none, nullptr));
    EXPECT_EQ(E_POINTER, communication->GetSupportedProtocols(nullptr));
    EXPECT_EQ(E_POINTER, communication->SequenceBegin(none, nullptr));
    EXPECT_EQ(E_POINTER, functionBlock->SetFunctionBlockData(none, nullptr));
    EXPECT_EQ(E_POINTER, functionBlock->GetFailSafeData(none, nullptr));
    EXPECT_EQ(E_POINTER, subTopology->ScanRequest(none, nullptr));
    EXPECT_EQ(E_POINTER, subTopology->ValidateAddChild(none, nullptr));
    EXPECT_EQ(E_POINTER, subTopology->ValidateRemoveChild(none, nullptr));
    EXPECT_EQ(E_POINTER, subTopology2->SetChildrenAdresses(none, nullptr));
    EXPECT_EQ(E_POINTER, scan->ScanRequest(none, none, nullptr));
    EXPECT_EQ(E_POINTER, scan->CancelAction(none, nullptr));
    // A null pointer is the caller's mistake and is reported by the return value alone.
    EXPECT_EQ("", log.Text());

    // The sequence methods answer FALSE whatever the state, without a check.
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(S_OK, communication->SequenceBegin(none, &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    result = VARIANT_TRUE;
    EXPECT_EQ(S_OK, communication->SequenceStart(none, &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    result = VARIANT_TRUE;
    EXPECT_EQ(S_OK, communication->SequenceEnd(none, &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    // This one does not follow the convention of S_OK with FALSE but returns a failure code.
    EXPECT_EQ(E_NOTIMPL, channel->SetChannelHandlers(0, nullptr, nullptr, nullptr, &result));
    EXPECT_EQ("", log.Text());

    // Function block data: FALSE, and the fixed fail-safe document.
    result = VARIANT_TRUE;
    EXPECT_EQ(S_OK, functionBlock->SetFunctionBlockData(none, &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    BSTR failSafe = nullptr;
    EXPECT_EQ(S_OK, functionBlock->GetFailSafeData(none, &failSafe));
    // Compared character by character, so a change of quotes or spacing in the document fails here
    // too.
    EXPECT_EQ("<?xml version='1.0'?><FDT xmlns='x-schema:FDTFailSafeDataSchema.xml' "
              "xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>",
              Take(failSafe));
}

// One slash stands between system tag and id. A trailing slash in the tag is not doubled, and an
// empty tag still gives a path that begins with a slash.
TEST(ChannelObject, ChannelPathJoinsSystemTagAndId)
{
    struct Row
    {
        const char16_t* systemTag;
        const char* path;
    };
    const Row rows[] = {
        {u"/Project/PT-101", "/Project/PT-101/pressureValue_Id"},
        {u"/Project/PT-101/", "/Project/PT-101/pressureValue_Id"},
        {u"", "/pressureValue_Id"},
        {u"/", "/pressureValue_Id"},
    };
    for (const Row& row : rows)
    {
        FakeDtm dtm;
        dtm.status.systemTag = row.systemTag;
        auto channel = CreateChannel(4, &dtm);
        ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
        BSTR path = nullptr;
        EXPECT_EQ(S_OK, IFdtChannelPtr(channel.GetInterfacePtr())->GetChannelPath(&path));
        EXPECT_EQ(row.path, Take(path));
    }
}

// The first id stays for the life of the channel. Setting the same one again is accepted silently,
// a different one is ignored with a log entry.
TEST(ChannelObject, TheIdIsSetOnce)
{
    FakeDtm dtm;
    auto channel = CreateChannel(4, &dtm);
    BSTR id = nullptr;
    EXPECT_EQ(S_OK, channel->GetChannelId(&id));
    EXPECT_EQ("", Take(id));

    EXPECT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
    LogTail sameAgain;
    EXPECT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
    EXPECT_EQ("", sameAgain.Text());

    LogTail other;
    // The answer is S_OK although the id is ignored, so a caller learns of it only by reading the
    // id back or from the log.
    EXPECT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"other_Id")));
    EXPECT_EQ(S_OK, channel->GetChannelId(&id));
    EXPECT_EQ("pressureValue_Id", Take(id));
    const std::string text = other.Text();
    // Level 2, whereas a request without a handler is logged with level 1.
    EXPECT_NE(std::string::npos, text.find("Level: 2, PT-101")) << text;
    EXPECT_NE(std::string::npos, text.find("Channel ID ignored. Already set!\nother_Id")) << text;

    // The id went into the document and the document's tag was stored under it.
    EXPECT_EQ("CHANNEL_TAG", dtm.dataSet.Stored("ChannelProperty::pressureValue_Id::tag"));
}

TEST(ChannelObject, AnIdThatDiffersInAnyCharacterOrInLengthIsAnotherId)
{
    // A null or empty id on a new channel is the id it has: nothing happens.
    for (const _bstr_t& none : {_bstr_t(), _bstr_t(u"")})
    {
        FakeDtm dtm;
        auto channel = CreateChannel(4, &dtm);
        LogTail log;
        EXPECT_EQ(S_OK, channel->SetChannelId(none));
        EXPECT_EQ("", log.Text());
        BSTR id = nullptr;
        EXPECT_EQ(S_OK, channel->GetChannelId(&id));
        EXPECT_EQ("", Take(id));
        // With an empty id the key would be "ChannelProperty::::tag". Stored answers "<missing>"
        // for a key without an item, so nothing was saved under it.
        EXPECT_EQ("<missing>", dtm.dataSet.Stored("ChannelProperty::::tag"));
    }

    FakeDtm dtm;
    auto channel = CreateChannel(4, &dtm);
    ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
    // Each is refused and logged, none taken for the id the channel has.
    for (const char16_t* other : {u"pressureValue_I", u"pressureValue_Id2", u"pressureValue_ID", u"", u"x"})
    {
        // The candidates are one character shorter, one longer, different in the case of the last
        // letter, empty, and unrelated. Unlike protocol ids, channel ids are compared with regard
        // to letter case.
        const _bstr_t otherId(other);
        SCOPED_TRACE(Utf8(otherId));
        LogTail log;
        EXPECT_EQ(S_OK, channel->SetChannelId(otherId));
        EXPECT_NE(std::string::npos, log.Text().find("Channel ID ignored. Already set!\n" + Utf8(otherId)))
            << log.Text();
        BSTR id = nullptr;
        EXPECT_EQ(S_OK, channel->GetChannelId(&id));
        EXPECT_EQ("pressureValue_Id", Take(id));
    }
}

TEST(ChannelObject, AChannelWhoseDtmIsGoneRefusesInsteadOfCrashing)
{
    // Held by pointer so that the DTM can be destroyed while the channel lives on.
    auto dtm = std::make_unique<FakeDtm>();
    CChannel* object = nullptr;
    auto channel = CreateHartChannel(dtm.get(), &object);
    // The DTM terminates while the frame still holds the channel.
    object->Detach();
    // Detach has to come first. It ends the channel's use of the DTM, whose address is no longer
    // valid after this line.
    dtm.reset();

    LogTail log;
    VARIANT_BOOL result = VARIANT_TRUE;
    BSTR text = nullptr;
    IFdtChannelPtr fdtChannel(channel.GetInterfacePtr());
    // The same convention as for a refused state: S_OK with an empty text or FALSE, so the frame
    // needs no special case for a closed DTM.
    EXPECT_EQ(S_OK, fdtChannel->GetChannelPath(&text));
    EXPECT_EQ("", Take(text));
    EXPECT_EQ(S_OK, fdtChannel->SetChannelParameters(_bstr_t(u""), _bstr_t(kHart),
                                                     SampleDocument("HARTChannelParameters.xml"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(S_OK, channel->GetChannelTag(&text));
    EXPECT_EQ("", Take(text));
    // The same message as for a missing communication handler; what is missing here is the DTM.
    EXPECT_TRUE(log.Contains("Class is not initialized")) << log.Text();
}
