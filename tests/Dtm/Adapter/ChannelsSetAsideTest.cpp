// The DTM object's channels set aside until first asked for: whichever road
// asks first (the frame, the parameter document, the child topology, a
// channel added later, two threads at once), the channels come back answering
// as they did, once; what others may hold or find stays in the collection;
// nothing set aside is made after the collection was emptied or the DTM ended.
#include "AdapterTestSupport.h"

#include "Dtm/Channels/Channel.h"
#include "Dtm/FrameRelation/DTMBaseImpl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace adaptertest;

namespace
{
constexpr const WCHAR* kHartId = u"036D1498-387B-11D4-86E1-00E0987270B9";
const std::vector<const WCHAR*> kIds = {u"pressureValue_Id", u"loopCurrent_Id", u"percentRange_Id"};

LONG Count(IFdtChannelCollection* collection)
{
    LONG count = -1;
    EXPECT_EQ(S_OK, collection->Count(&count));
    return count;
}

IFdtChannelPtr ItemAt(IFdtChannelCollection* collection, const _variant_t& key)
{
    IFdtChannel* item = nullptr;
    IFdtChannelPtr held;
    if (SUCCEEDED(collection->Item(key, &item)))
        held.Attach(item);
    return held;
}

// Every channel of the collection in order, with what the frame reads of it.
std::vector<std::string> Answers(IFdtChannelCollection* collection)
{
    std::vector<std::string> answers;
    for (LONG position = 1; position <= Count(collection); ++position)
    {
        IFdtChannelPtr channel = ItemAt(collection, _variant_t(position, VT_I4));
        IChannelConfigurationPtr configuration(channel);
        if (!configuration)
        {
            answers.push_back("<no channel>");
            continue;
        }
        BSTR text = nullptr;
        std::string read;
        configuration->GetChannelId(&text);
        read += TakeUtf8(text) + "|";
        LONG modes = 0;
        configuration->GetChannelModes(&modes);
        read += std::to_string(modes) + "|";
        channel->GetChannelParameters(_bstr_t(u""), _bstr_t(kHartId), &text);
        read += TakeUtf8(text) + "|";
        configuration->GetSupportedProtocolsXML(&text);
        read += TakeUtf8(text) + "|";
        configuration->GetChannelTag(&text);
        read += TakeUtf8(text) + "|";
        channel->GetChannelPath(&text);
        read += TakeUtf8(text) + "|";
        VARIANT_BOOL isProtected = VARIANT_FALSE;
        configuration->IsChannelProtected(&isProtected);
        read += isProtected == VARIANT_TRUE ? "protected" : "free";
        answers.push_back(read);
    }
    return answers;
}

class ChannelsSetAsideTest : public AdapterTest
{
public:
    // The roads and cases below reach the object through these.
    using AdapterTest::Dtm;

    void SetUp() override
    {
        AdapterTest::SetUp();
        BringToConfigured();
    }

    // A fresh configured DTM object, for a case that needs one.
    void Renew()
    {
        AdapterTest::TearDown();
        probe = std::make_shared<ObjectProbe>();
        SetUp();
    }

    CDtmChannels& Part() { return Dtm().Part<IDtmChannel>(); }
    // The collection as it is, without a first use.
    IFdtChannelCollectionPtr Collection() { return Dtm().Impl().GetChannelDictionary(); }

    // A process channel as the export service makes one: id, HART, document;
    // added under its id unless a key is given.
    void AddProcessChannel(const WCHAR* id, const WCHAR* key = nullptr)
    {
        IFdtChannelPtr channel;
        Part().CreateChannel(channel, kChannelModeProcessValue, &Part(), nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, channel);
        IChannelConfigurationPtr configuration(channel);
        ASSERT_EQ(S_OK, configuration->SetChannelId(_bstr_t(id)));
        ASSERT_EQ(S_OK, configuration->AddSupportedProtocol(_bstr_t(kHartId), _bstr_t(u"HART")));
        ASSERT_EQ(S_OK, configuration->SetParameterXML(SampleDocument("HARTChannelParameters.xml")));
        Part().AddChannel(_bstr_t(key != nullptr ? key : id), channel);
    }

    // The three channels, one of them with a tag the frame gave it; what
    // they answer (on the frame's thread).
    std::vector<std::string> MakeChannels()
    {
        for (const WCHAR* id : kIds)
            AddProcessChannel(id);
        IChannelConfigurationPtr(ItemAt(Collection(), _variant_t(_bstr_t(u"loopCurrent_Id"))))
            ->SetChannelTag(_bstr_t(u"FT-7"));
        return Answers(Collection());
    }
};
} // namespace

TEST_F(ChannelsSetAsideTest, ChannelsSetAsideComeBackOnEachRoadsFirstUseAnsweringAsTheyDid)
{
    struct Road
    {
        const char* name;
        // Asks for the channels first; what the collection must then answer
        // beyond the channels set aside.
        std::function<std::vector<std::string>(ChannelsSetAsideTest&)> ask;
    };
    const std::vector<Road> roads = {
        {"the frame's GetChannels",
         [](ChannelsSetAsideTest& test) {
             IFdtChannelCollection* channels = nullptr;
             EXPECT_EQ(S_OK, test.Part().GetChannels(&channels));
             EXPECT_NE(nullptr, channels);
             if (channels != nullptr)
                 channels->Release();
             return std::vector<std::string>();
         }},
        {"the parameter document",
         [](ChannelsSetAsideTest& test) {
             EXPECT_NE(nullptr, test.Dtm().Part<IDtmParameter>().GetChannelDictionary());
             return std::vector<std::string>();
         }},
        {"the child topology",
         [](ChannelsSetAsideTest& test) {
             EXPECT_NE(nullptr, test.Dtm().Part<IDtmChannel>().FindChannelByName(_bstr_t(u"percentRange_Id")));
             return std::vector<std::string>();
         }},
        {"a channel added later",
         [](ChannelsSetAsideTest& test) {
             test.AddProcessChannel(u"later_Id");
             std::vector<std::string> all = Answers(test.Collection());
             return std::vector<std::string>(all.end() - 1, all.end());
         }},
    };
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        Renew();
        OnFrame([&] {
            SCOPED_TRACE(road.name);
            std::vector<std::string> before = MakeChannels();
            ASSERT_EQ(3u, before.size());
            Part().SetChannelsAside();
            ASSERT_EQ(3u, Part().SetAsideCount());
            EXPECT_EQ(0, Count(Collection()));

            const std::vector<std::string> added = road.ask(*this);
            EXPECT_EQ(0u, Part().SetAsideCount());
            before.insert(before.end(), added.begin(), added.end());
            EXPECT_EQ(before, Answers(Collection()));
            // Made once: asking again changes nothing.
            EXPECT_NE(nullptr, Part().GetChannelDictionary());
            EXPECT_EQ(before, Answers(Collection()));
            // Handed out now: the frame may hold them, they stay.
            Part().SetChannelsAside();
            EXPECT_EQ(0u, Part().SetAsideCount());
            EXPECT_EQ(before, Answers(Collection()));
        });
    }
}

TEST_F(ChannelsSetAsideTest, WhatOthersMayHoldOrFindIsLeftInTheCollection)
{
    struct Case
    {
        const char* name;
        // Changes the set-up so that the channels must stay; what it returns
        // is held until the end of the case.
        std::function<IUnknownPtr(ChannelsSetAsideTest&)> arrange;
    };
    const std::vector<Case> cases = {
        {"the collection was handed out before",
         [](ChannelsSetAsideTest& test) {
             test.Part().GetChannelDictionary();
             return IUnknownPtr();
         }},
        {"somebody holds one of the channels",
         [](ChannelsSetAsideTest& test) {
             return IUnknownPtr(ItemAt(test.Collection(), _variant_t(static_cast<LONG>(3), VT_I4)));
         }},
        {"a channel is held under another key than its id",
         [](ChannelsSetAsideTest& test) {
             test.AddProcessChannel(u"other_Id", u"alias_Id");
             return IUnknownPtr();
         }},
        {"two channels share an id",
         [](ChannelsSetAsideTest& test) {
             test.AddProcessChannel(u"loopCurrent_Id");
             return IUnknownPtr();
         }},
        {"a channel this part did not make",
         [](ChannelsSetAsideTest& test) {
             CComObject<CChannel>* foreign = nullptr;
             EXPECT_EQ(S_OK, CComObject<CChannel>::CreateInstance(&foreign));
             IUnknownPtr held(static_cast<IChannelConfiguration*>(foreign));
             foreign->Initialize(kChannelModeProcessValue, &test.Part(), nullptr, nullptr, nullptr);
             test.Part().AddChannel(_bstr_t(u"foreign_Id"), held);
             return IUnknownPtr();
         }},
        {"a channel made and never added",
         [](ChannelsSetAsideTest& test) {
             IFdtChannelPtr channel;
             test.Part().CreateChannel(channel, kChannelModeProcessValue, &test.Part(), nullptr, nullptr, nullptr);
             return IUnknownPtr();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Renew();
        OnFrame([&] {
            SCOPED_TRACE(c.name);
            MakeChannels();
            const IUnknownPtr held = c.arrange(*this);
            const std::vector<std::string> before = Answers(Collection());
            Part().SetChannelsAside();
            EXPECT_EQ(0u, Part().SetAsideCount());
            EXPECT_EQ(before, Answers(Collection()));
        });
    }
}

TEST_F(ChannelsSetAsideTest, TwoFirstUsesOnTwoThreadsMakeTheChannelsOnce)
{
    std::vector<std::string> before;
    OnFrame([&] {
        before = MakeChannels();
        Part().SetChannelsAside();
        ASSERT_EQ(3u, Part().SetAsideCount());
    });
    CDtmChannels& part = Part();
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    IFdtChannelCollectionPtr seen[2];
    const auto firstUse = [&](int which) {
        {
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return open; });
        }
        // Kept as handed over: the collection's count is not atomic, and
        // only the part's own counting is under its lock.
        seen[which].Attach(part.GetChannelDictionary().Detach());
    };
    std::thread one(firstUse, 0);
    std::thread two(firstUse, 1);
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    one.join();
    two.join();
    OnFrame([&] {
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(before, Answers(Collection()));
        seen[0] = nullptr;
        seen[1] = nullptr;
    });
}

TEST_F(ChannelsSetAsideTest, NothingSetAsideIsMadeOnceTheCollectionWasEmptiedOrTheDtmEnded)
{
    struct Case
    {
        const char* name;
        std::function<void(ChannelsSetAsideTest&)> end;
    };
    const std::vector<Case> cases = {
        {"emptied", [](ChannelsSetAsideTest& test) { test.Part().RemoveAllChannels(); }},
        {"ended", [](ChannelsSetAsideTest& test) { test.Dtm().Terminate(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Renew();
        IFdtChannelCollectionPtr collection;
        OnFrame([&] {
            SCOPED_TRACE(c.name);
            MakeChannels();
            collection = Collection();
            Part().SetChannelsAside();
            ASSERT_EQ(3u, Part().SetAsideCount());
            c.end(*this);
            EXPECT_EQ(0u, Part().SetAsideCount());
            // Asked for after the end: refused (no relation) or empty.
            try
            {
                Part().GetChannelDictionary();
            }
            catch (...)
            {
            }
            EXPECT_EQ(0, Count(collection));
            collection = nullptr;
        });
    }
}

TEST_F(ChannelsSetAsideTest, ObjectsWithChannelsOfTheSameIdsEachGetTheirOwnBackAndOutliveTheOther)
{
    // Two objects' channels: the same ids, but one document of the second
    // object's own, and each object its channels' host. Set aside side by
    // side, each object gets its own channels back, and those of the second
    // answer after the first object ended.
    std::vector<std::string> firstBefore;
    OnFrame([&] {
        firstBefore = MakeChannels();
        Part().SetChannelsAside();
        ASSERT_EQ(3u, Part().SetAsideCount());
    });
    TestDtmObject* first = object;
    object = nullptr;
    SetUp();
    std::vector<std::string> secondBefore;
    OnFrame([&] {
        MakeChannels();
        std::string document = ReadFile(SourcePath("tests/data/fdt/HARTChannelParameters.xml"));
        // A part of the document that is no stored property.
        const std::size_t versionAt = document.find("_ProcessChannel\"");
        ASSERT_NE(std::string::npos, versionAt);
        document.insert(versionAt + 15, "Changed");
        IChannelConfigurationPtr third(ItemAt(Collection(), _variant_t(static_cast<LONG>(3), VT_I4)));
        ASSERT_EQ(S_OK, third->SetParameterXML(_bstr_t(document.c_str())));
        third = nullptr;
        secondBefore = Answers(Collection());
        ASSERT_NE(firstBefore, secondBefore);
        Part().SetChannelsAside();
        ASSERT_EQ(3u, Part().SetAsideCount());
    });
    OnFrame([&] {
        CDtmChannels& firstPart = first->Object().Part<IDtmChannel>();
        EXPECT_EQ(firstBefore, Answers(firstPart.GetChannelDictionary()));
        // The first object ends while the second's channels are still set aside.
        first->Release();
    });
    frame.Thread().Flush();
    OnFrame([&] { EXPECT_EQ(secondBefore, Answers(Part().GetChannelDictionary())); });
}
