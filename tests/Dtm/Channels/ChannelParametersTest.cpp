// The channel's documents: its parameter document with the stored channel
// properties, the FDT channel parameter exchange with the frame, and the
// supported protocols.
#include "ChannelTestSupport.h"

#include "Dtm/Channels/Channel.h"
#include "Dtm/Channels/IChannelParameterHandler.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <gtest/gtest.h>

#include <regex>

using namespace channeltest;

namespace
{
// Upper case and without braces. The tests also pass it in lower case, which must match.
constexpr const WCHAR* kHart = u"036D1498-387B-11D4-86E1-00E0987270B9";
// Stored properties have keys made of "ChannelProperty", the channel id and the property name,
// joined by "::". The id in these three is the one the sample HART document carries.
constexpr const char* kTagKey = "ChannelProperty::pressureValue_Id::tag";
constexpr const char* kProtectionKey = "ChannelProperty::pressureValue_Id::protectedByChannelAssignment";
// The sample document has no such attribute, so this item exists only where a test puts it there.
constexpr const char* kFrameTagKey = "ChannelProperty::pressureValue_Id::frameApplicationTag";

// Changes the first occurrence only. If the text is not found the test is marked as failed, so a
// changed sample file cannot turn a row into a test of the unmodified document.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The sample HART channel document with its FDTChannel attributes changed.
std::string HartDocument(const std::string& from, const std::string& to)
{
    return Replace(Utf8(SampleDocument("HARTChannelParameters.xml")), from, to);
}

// Reads the value through the XML parser, so entities are resolved: an attribute written as "&lt;"
// comes back as "<".
std::string Attribute(const std::string& xml, const std::string& path, const std::string& name)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(_bstr_t(xml.c_str()), false);
    return Utf8(CXMLUtilities::GetAttributeValue(document, _bstr_t(path.c_str()), _bstr_t(name.c_str()), false));
}

// Expects S_OK even where the text is empty, because the channel reports a refusal by the empty
// text and not by a failure code.
std::string GetChannelParameters(IChannelConfiguration* channel, const WCHAR* protocol)
{
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, IFdtChannelPtr(channel)->GetChannelParameters(_bstr_t(u""), _bstr_t(protocol), &text));
    return Take(text);
}

// Returns the flag the frame would see. It starts as TRUE, so a FALSE was written by the channel,
// and the HRESULT must be S_OK in both cases.
VARIANT_BOOL SetChannelParameters(IChannelConfiguration* channel, const std::string& document,
                                  const WCHAR* protocol = kHart)
{
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(S_OK, IFdtChannelPtr(channel)->SetChannelParameters(_bstr_t(u""), _bstr_t(protocol),
                                                                  _bstr_t(document.c_str()), &accepted));
    return accepted;
}

class ChannelParametersTest : public ::testing::Test
{
protected:
    // Declared before the DTM, so it is set up first and still exists when the DTM and the
    // channels made in the test are destroyed.
    SchemaCacheScope schemas;
    FakeDtm dtm;
};
} // namespace

TEST_F(ChannelParametersTest, AHartChannelAnswersItsOwnDocumentForHartAndABasicOneOtherwise)
{
    auto channel = CreateHartChannel(&dtm);
    // Creating the channel has already stored the tag and the flag from the sample document. A
    // property the document lacks gets no item.
    EXPECT_EQ("pressureValue_Tag", dtm.dataSet.Stored(kTagKey));
    EXPECT_EQ("0", dtm.dataSet.Stored(kProtectionKey));
    EXPECT_EQ("<missing>", dtm.dataSet.Stored(kFrameTagKey));

    // Written straight into the data set, past the channel. The new tag must still appear in the
    // next document, so the stored value is merged in at every request.
    dtm.dataSet.repository.SetItem(kTagKey, _variant_t(u"PT-101 pressure"));
    dtm.dataSet.repository.SetItem(kFrameTagKey, _variant_t(u"frame tag"));
    const std::string hart = GetChannelParameters(channel, u"036d1498-387b-11d4-86e1-00e0987270b9");
    EXPECT_EQ("pressureValue_Id", Attribute(hart, "/FDT/FDTChannel", "fdt:id"));
    EXPECT_EQ("PT-101 pressure", Attribute(hart, "/FDT/FDTChannel", "fdt:tag"));
    EXPECT_EQ("0", Attribute(hart, "/FDT/FDTChannel", "protectedByChannelAssignment"));
    EXPECT_EQ(std::string::npos, hart.find("frame tag")); // the HART document has no such attribute
    // Content from the sample that the channel does not manage itself must survive the merge.
    EXPECT_NE(std::string::npos, hart.find("ReadCommand")) << hart;
    // The document must still satisfy its schema after the stored values were written into it.
    GetXMLLoader()->Validate(u"test", _bstr_t(hart.c_str()), true);

    LogTail log;
    // Differs from the HART id in one digit, 1499 instead of 1498. The unknown protocol is no
    // failure: the caller gets a basic document, and the log gets a level 2 entry.
    const std::string basic = GetChannelParameters(channel, u"036D1499-387B-11D4-86E1-00E0987270B9");
    EXPECT_NE(std::string::npos, basic.find("x-schema:FDTBasicChannelParameterSchema.xml")) << basic;
    EXPECT_EQ("pressureValue_Id", Attribute(basic, "/FDT/FDTBasicChannel", "fdt:id"));
    // Both kinds of document take the tag from the same stored item.
    EXPECT_EQ("PT-101 pressure", Attribute(basic, "/FDT/FDTBasicChannel", "fdt:tag"));
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("Level: 2, PT-101")) << text;
    EXPECT_NE(std::string::npos,
              text.find("Protocol is not supported. Did you forget to call AddSupportedProtocol()?\n"
                        "036D1499-387B-11D4-86E1-00E0987270B9"))
        << text;
}

TEST_F(ChannelParametersTest, TheFrameChangesTheTagThroughSetChannelParameters)
{
    auto channel = CreateHartChannel(&dtm);
    // The new tag holds an apostrophe, braces and an escaped "<". These are allowed in a tag,
    // while a slash is refused in the test of bad documents.
    EXPECT_EQ(VARIANT_TRUE,
              SetChannelParameters(channel, HartDocument("fdt:tag=\"pressureValue_Tag\"", "fdt:tag=\"PT-101 P'{&lt;}\"")));
    // One accepted document makes one save request and one lock of the data set, which is released
    // again.
    EXPECT_EQ(1, dtm.notification.saveRequests);
    EXPECT_EQ(1, dtm.dataSet.locks);
    EXPECT_EQ(1, dtm.dataSet.unlocks);
    EXPECT_TRUE(dtm.notification.errors.empty());

    BSTR tag = nullptr;
    EXPECT_EQ(S_OK, channel->GetChannelTag(&tag));
    // The stored tag is the parsed text, with "<" in place of "&lt;".
    EXPECT_EQ("PT-101 P'{<}", Take(tag));
    // Parsing succeeds only if the "<" was escaped again when the tag was written into the
    // document.
    EXPECT_EQ("PT-101 P'{<}", Attribute(GetChannelParameters(channel, kHart), "/FDT/FDTChannel", "fdt:tag"));
}

TEST_F(ChannelParametersTest, ChannelsOfTwoDtmsWithTheSameIdKeepTheirPropertiesApart)
{
    // Both channels store under the same key text; each in its own data set,
    // and the second one's key is still its id's after the first changed.
    FakeDtm other;
    auto first = CreateHartChannel(&dtm);
    // Both channels are made from the same sample and so have equal ids and equal keys; the data
    // sets are all that separates them.
    auto second = CreateHartChannel(&other);
    EXPECT_EQ(VARIANT_TRUE, SetChannelParameters(first, HartDocument("fdt:tag=\"pressureValue_Tag\"",
                                                                     "fdt:tag=\"first tag\"")));
    // Comes after the first channel's change, so a key or value shared between the objects would
    // show in the checks below.
    EXPECT_EQ(VARIANT_TRUE, SetChannelParameters(second, HartDocument("fdt:tag=\"pressureValue_Tag\"",
                                                                      "fdt:tag=\"second tag\"")));
    EXPECT_EQ("first tag", dtm.dataSet.Stored(kTagKey));
    EXPECT_EQ("second tag", other.dataSet.Stored(kTagKey));
    BSTR tag = nullptr;
    EXPECT_EQ(S_OK, first->GetChannelTag(&tag));
    EXPECT_EQ("first tag", Take(tag));
    EXPECT_EQ(S_OK, second->GetChannelTag(&tag));
    EXPECT_EQ("second tag", Take(tag));
    EXPECT_EQ("second tag", Attribute(GetChannelParameters(second, kHart), "/FDT/FDTChannel", "fdt:tag"));

    // A third channel made with another id and then given this one keeps
    // nothing of its first id's keys.
    FakeDtm third;
    auto late = CreateChannel(4, &third);
    EXPECT_EQ("<missing>", third.dataSet.Stored("ChannelProperty::::tag"));
    BSTR none = nullptr;
    // Reads the tag while the id is still empty. A key remembered from this call would make the
    // item under the real id missing below.
    EXPECT_EQ(S_OK, late->GetChannelTag(&none));
    Take(none);
    EXPECT_EQ(S_OK, late->SetChannelId(_bstr_t(u"pressureValue_Id")));
    // SetChannelId stores the tag of the channel's own initial document under the new id, and the
    // two other data sets stay as they were.
    EXPECT_EQ("CHANNEL_TAG", third.dataSet.Stored(kTagKey));
    EXPECT_EQ("first tag", dtm.dataSet.Stored(kTagKey));
    EXPECT_EQ("second tag", other.dataSet.Stored(kTagKey));
}

TEST_F(ChannelParametersTest, DocumentsTheFrameMustNotChangeAreRefused)
{
    struct Row
    {
        std::string document;
        // A label and not an id: "HART" selects kHart, anything else is sent as the protocol
        // "other".
        const char* protocol;
        const char* expectedInLog;
        const char* name;
    };
    const std::string hart = Utf8(SampleDocument("HARTChannelParameters.xml"));
    // In the last row the new tag is valid and the flag is not. Storing the tag before testing the
    // flag would leave the document half applied, which the checks on the stored values would
    // reveal.
    const Row rows[] = {
        {HartDocument("fdt:id=\"pressureValue_Id\"", "fdt:id=\"loopCurrent_Id\""), "HART", "Invalid XML format",
         "another channel's id"},
        {HartDocument("fdt:id=\"pressureValue_Id\"", ""), "HART", "Invalid XML format", "no id"},
        {HartDocument("fdt:tag=\"pressureValue_Tag\"", "fdt:tag=\"a/b\""), "HART", "Tag contains an invalid character",
         "a tag with a slash"},
        {Replace(hart, "x-schema:FDTHARTChannelParameterSchema.xml", "x-schema:DTMProtocolsSchema.xml"), "HART",
         "Invalid XML format", "the wrong namespace"},
        {HartDocument("fdt:signalType=\"input\"", ""), "HART", "Invalid XML format", "a missing required attribute"},
        {"<FDT><FDTChannel fdt:tag='x'", "HART", "Invalid XML format", "not well formed"},
        {hart, "other", "Protocol is not supported", "an unsupported protocol"},
        {Replace(HartDocument("protectedByChannelAssignment=\"0\"", "protectedByChannelAssignment=\"yes\""),
                 "fdt:tag=\"pressureValue_Tag\"", "fdt:tag=\"changed\""),
         "HART", "Input format is not valid", "a new tag with a protection flag that is no boolean"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Hides the fixture's DTM, so the counters and errors of each row start from zero.
        FakeDtm dtm;
        auto channel = CreateHartChannel(&dtm);
        LogTail log;
        const VARIANT_BOOL accepted =
            SetChannelParameters(channel, row.document, std::string(row.protocol) == "HART" ? kHart : u"other");
        EXPECT_EQ(VARIANT_FALSE, accepted);
        EXPECT_TRUE(log.Contains(row.expectedInLog)) << log.Text();
        // The frame gets one general error whatever the cause; the detail is found in the log
        // alone.
        EXPECT_EQ(std::vector<std::string>{"SetChannelParameters failed!"}, dtm.notification.errors);
        // Compared with each other and not with a number: a document may be refused before or
        // after locking, but a lock taken must be released on every path.
        EXPECT_EQ(dtm.dataSet.locks, dtm.dataSet.unlocks);
        EXPECT_EQ(0, dtm.notification.saveRequests);
        // Nothing stored changed.
        EXPECT_EQ("pressureValue_Tag", dtm.dataSet.Stored(kTagKey));
        EXPECT_EQ("0", dtm.dataSet.Stored(kProtectionKey));
    }

    // A refused data-set lock: nothing to unlock.
    FakeDtm locked;
    // The document sent below is the unmodified sample, so the refused lock is the only reason to
    // reject it.
    locked.dataSet.lockAnswer = false;
    auto channel = CreateHartChannel(&locked);
    LogTail log;
    EXPECT_EQ(VARIANT_FALSE, SetChannelParameters(channel, hart));
    EXPECT_TRUE(log.Contains("DataSet cannot be locked")) << log.Text();
    EXPECT_EQ(0, locked.dataSet.unlocks);
    EXPECT_EQ(1u, locked.notification.errors.size());
}

TEST_F(ChannelParametersTest, AProtectedChannelRefusesNewDocumentsButNotTheFrame)
{
    auto channel = CreateHartChannel(&dtm);
    // Starts as TRUE, so the FALSE expected first has to be written by the call.
    VARIANT_BOOL isProtected = VARIANT_TRUE;
    {
        // No flag stored yet (as for every channel the DTM creates): not protected, no failure logged.
        LogTail log;
        EXPECT_EQ(S_OK, channel->IsChannelProtected(&isProtected));
        EXPECT_EQ(VARIANT_FALSE, isProtected);
        EXPECT_EQ(S_OK, channel->SetParameterXML(SampleDocument("HARTChannelParameters.xml")));
        EXPECT_TRUE(log.Entries().empty()) << log.Text();
    }
    // The frame's route may set the flag. "true" is accepted as a boolean and stored in the
    // uniform form "1".
    EXPECT_EQ(VARIANT_TRUE, SetChannelParameters(channel, HartDocument("protectedByChannelAssignment=\"0\"",
                                                                        "protectedByChannelAssignment=\"true\"")));
    EXPECT_EQ("1", dtm.dataSet.Stored(kProtectionKey));
    EXPECT_EQ(S_OK, channel->IsChannelProtected(&isProtected));
    EXPECT_EQ(VARIANT_TRUE, isProtected);
    // Now that the flag is set, the DTM's own route fails with an error code, while
    // SetChannelParameters keeps working on the same channel below.
    EXPECT_EQ(static_cast<HRESULT>(0x80040241u), channel->SetParameterXML(SampleDocument("HARTChannelParameters.xml")));

    // An empty protection attribute leaves the stored flag; "0" clears it.
    EXPECT_EQ(VARIANT_TRUE, SetChannelParameters(channel, HartDocument("protectedByChannelAssignment=\"0\"",
                                                                        "protectedByChannelAssignment=\"\"")));
    EXPECT_EQ("1", dtm.dataSet.Stored(kProtectionKey));
    // The sample carries "0", and this is the way the protection is lifted again.
    EXPECT_EQ(VARIANT_TRUE, SetChannelParameters(channel, Utf8(SampleDocument("HARTChannelParameters.xml"))));
    EXPECT_EQ(S_OK, channel->IsChannelProtected(&isProtected));
    EXPECT_EQ(VARIANT_FALSE, isProtected);
    // The document refused while the flag was set is accepted once it is cleared.
    EXPECT_EQ(S_OK, channel->SetParameterXML(SampleDocument("HARTChannelParameters.xml")));

    // Only processValue channels are protected.
    auto module = CreateChannel(kChannelModeModuleSlot, &dtm);
    ASSERT_EQ(S_OK, module->SetChannelId(_bstr_t(u"pressureValue_Id")));
    // The module channel has the same id and DTM, so this is the very item it would read. The
    // answer is still FALSE because the mode excludes the protection.
    dtm.dataSet.repository.SetItem(kProtectionKey, _variant_t(u"1"));
    EXPECT_EQ(S_OK, module->IsChannelProtected(&isProtected));
    EXPECT_EQ(VARIANT_FALSE, isProtected);
}

TEST_F(ChannelParametersTest, SetParameterXmlReplacesTheDocumentOnlyWhenItIsUsable)
{
    auto channel = CreateChannel(kChannelModeProcessValue, &dtm);
    // No id yet.
    EXPECT_EQ(static_cast<HRESULT>(0x80040210u), channel->SetParameterXML(SampleDocument("HARTChannelParameters.xml")));
    BSTR text = nullptr;
    // Without an id there is no key for the stored properties, and both directions fail with the
    // same code.
    EXPECT_EQ(static_cast<HRESULT>(0x80040210u), channel->GetParameterXML(&text));

    ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
    EXPECT_EQ(S_OK, channel->SetParameterXML(SampleDocument("HARTChannelParameters.xml")));
    // Called on the spot, so the text can be kept as a constant for the comparisons in the loop.
    const std::string before = [&] {
        EXPECT_EQ(S_OK, channel->GetParameterXML(&text));
        return Take(text);
    }();
    // The HART document has replaced the initial one, whose element is called FDTBasicChannel and
    // does not contain this text.
    EXPECT_NE(std::string::npos, before.find("FDTChannel")) << before;

    struct Row
    {
        std::string document;
        const char* name;
    };
    // The middle row again joins a valid new tag with a bad flag, here "2", so it would expose a
    // tag stored too early.
    const Row rows[] = {
        {HartDocument("fdt:tag=\"pressureValue_Tag\"", "fdt:tag=\"x/y\""), "a tag with a slash"},
        {Replace(HartDocument("protectedByChannelAssignment=\"0\"", "protectedByChannelAssignment=\"2\""),
                 "fdt:tag=\"pressureValue_Tag\"", "fdt:tag=\"changed\""),
         "a new tag with a protection flag that is no boolean"},
        {"<FDT", "not well formed"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The three reasons give the same code. On failure the document, the stored tag and the
        // stored flag all have to stay as they were.
        EXPECT_EQ(static_cast<HRESULT>(0x8004020Eu), channel->SetParameterXML(_bstr_t(row.document.c_str())));
        EXPECT_EQ(S_OK, channel->GetParameterXML(&text));
        EXPECT_EQ(before, Take(text));
        EXPECT_EQ("pressureValue_Tag", dtm.dataSet.Stored(kTagKey));
        EXPECT_EQ("0", dtm.dataSet.Stored(kProtectionKey));
    }

    // The channel's own id wins over the document's.
    EXPECT_EQ(S_OK, channel->SetParameterXML(_bstr_t(
                        HartDocument("fdt:id=\"pressureValue_Id\"", "fdt:id=\"other_Id\"").c_str())));
    // The foreign id was accepted and overwritten. SetChannelParameters is stricter and refuses a
    // document from the frame that has another id.
    EXPECT_EQ(S_OK, channel->GetParameterXML(&text));
    EXPECT_EQ("pressureValue_Id", Attribute(Take(text), "/FDT/FDTChannel", "fdt:id"));
}

TEST_F(ChannelParametersTest, WithoutAStoredTagTheDocumentIsNotHandedOut)
{
    auto channel = CreateChannel(kChannelModeProcessValue, &dtm);
    ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
    CRepository empty;
    // Setting the id had stored the tag, so the data set is emptied to get a channel that has an
    // id but no stored tag.
    dtm.dataSet.repository = empty;
    LogTail log;
    BSTR text = nullptr;
    // The lack of a stored tag gives S_OK with an empty text, unlike the lack of an id, which
    // gives a failure code.
    EXPECT_EQ(S_OK, channel->GetParameterXML(&text));
    EXPECT_EQ("", Take(text));
    EXPECT_EQ(S_OK, channel->GetChannelTag(&text));
    EXPECT_EQ("", Take(text));
    EXPECT_TRUE(log.Contains("CRepository: Item not found")) << log.Text();

    // Writing the tag creates the item anew, and that is enough for the document to be handed out
    // again.
    EXPECT_EQ(S_OK, channel->SetChannelTag(_bstr_t(u"new tag")));
    EXPECT_EQ("new tag", dtm.dataSet.Stored(kTagKey));
    EXPECT_EQ(S_OK, channel->GetParameterXML(&text));
    EXPECT_EQ("new tag", Attribute(Take(text), "/FDT/FDTBasicChannel", "fdt:tag"));
}

TEST_F(ChannelParametersTest, SupportedProtocols)
{
    auto channel = CreateChannel(kChannelModeProcessValue, &dtm);
    BSTR text = nullptr;
    EXPECT_EQ(static_cast<HRESULT>(0x80040210u), channel->GetSupportedProtocolsXML(&text));
    // On failure the output pointer is left null, so the caller has nothing to free.
    EXPECT_EQ(nullptr, text);
    // Without protocols no protocol is supported.
    auto* object = static_cast<CChannel*>(static_cast<IChannelConfiguration*>(channel));
    EXPECT_FALSE(object->IsProtocolSupported(kHart));

    EXPECT_EQ(S_OK, channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(u"HART")));
    // Adding a protocol twice is not filtered out; the document then lists it twice, which the
    // count of 2 below relies on.
    EXPECT_EQ(S_OK, channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(u"HART")));
    EXPECT_EQ(S_OK, channel->GetSupportedProtocolsXML(&text));
    const std::string protocols = Take(text);
    GetXMLLoader()->Validate(u"test", _bstr_t(protocols.c_str()), true);
    // The space after the name keeps longer element names that begin the same way from being
    // counted.
    const std::regex category("<fdt:BusCategory ");
    EXPECT_EQ(2, std::distance(std::sregex_iterator(protocols.begin(), protocols.end(), category),
                               std::sregex_iterator()));
    EXPECT_NE(std::string::npos, protocols.find("communicationType=\"supported\"")) << protocols;
    EXPECT_TRUE(object->IsProtocolSupported(u"036d1498-387b-11d4-86e1-00e0987270b9"));
    // Letter case is ignored, but braces are not removed before the comparison.
    EXPECT_FALSE(object->IsProtocolSupported(u"{036D1498-387B-11D4-86E1-00E0987270B9}"));

    // The frame gets the same text, also without a communication handler.
    auto communicationChannel = CreateChannel(kChannelModeCommunication, &dtm);
    EXPECT_EQ(S_OK, communicationChannel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(u"HART")));
    EXPECT_EQ(S_OK, communicationChannel->GetSupportedProtocolsXML(&text));
    const std::string own = Take(text);
    // Listing the protocols needs no communication handler, unlike the connect, transaction and
    // scan requests.
    EXPECT_EQ(S_OK, IFdtCommunicationPtr(communicationChannel.GetInterfacePtr())->GetSupportedProtocols(&text));
    EXPECT_EQ(own, Take(text));
}

TEST_F(ChannelParametersTest, AParameterHandlerAnswersForItsProtocols)
{
    // The test varies the first two methods through the fields; the other three are there because
    // the interface demands them.
    class Handler : public IChannelParameterHandler
    {
    public:
        std::string answer;
        bool accept = true;
        _bstr_t GetChannelParameters(const _bstr_t&, const _bstr_t&) override { return _bstr_t(answer.c_str()); }
        bool SetChannelParameters(const _bstr_t&, const _bstr_t&, const _bstr_t&) override { return accept; }
        void OnChildTopologyChanged(const _bstr_t&, CDTMProxy&, bool) override {}
        bool ValidateChild(const _bstr_t&, CDTMProxy&, bool) override { return false; }
        void SetChildrenAddresses(const _bstr_t&, CDtmDeviceList&) override {}
    } handler;
    // The handler is declared before the channel and so outlives it, which matters because the
    // channel calls it by pointer.
    auto channel = CreateChannel(kChannelModeProcessValue, &dtm, nullptr, &handler);
    ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"pressureValue_Id")));
    ASSERT_EQ(S_OK, channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(u"HART")));

    handler.answer = "<handler/>";
    // The handler's text is passed on as it is, although it is no valid channel document.
    EXPECT_EQ("<handler/>", GetChannelParameters(channel, kHart));
    // This exact answer is a signal and not a document: the channel turns it into an empty text,
    // still with S_OK.
    handler.answer = "unSupported";
    EXPECT_EQ("", GetChannelParameters(channel, kHart));
    handler.answer = "";
    // When the handler has nothing to offer, the channel falls back to its own basic document.
    EXPECT_NE(std::string::npos, GetChannelParameters(channel, kHart).find("FDTBasicChannel"));

    handler.accept = false;
    LogTail log;
    // The sample's placeholder id is replaced by the channel's own, as a document with another id
    // would be refused for that reason and the handler's veto would not show.
    EXPECT_EQ(VARIANT_FALSE,
              SetChannelParameters(channel, Replace(Utf8(SampleDocument("BasicChannelParameters.xml")), "CHANNEL_ID",
                                                    "pressureValue_Id")));
    EXPECT_TRUE(log.Contains("Channel parameters not accepted")) << log.Text();
    EXPECT_TRUE(log.Contains("pressureValue_Id")) << log.Text();
}
