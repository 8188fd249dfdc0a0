// The channel dictionary of the satellite library, created by class id as
// the DTM creates it.
#include "ChannelTestSupport.h"

#include "Dtm/Channels/Channel.h"
#include "Platform/ObjBase.h"

#include <gtest/gtest.h>

using namespace channeltest;

namespace
{
// Checks the channel collection that is filled through IChannelDictionary and read through
// IFdtChannelCollection, two interfaces of one object. Channels are found by position, counted
// from 1 in the order they were added, or by their exact id, and each entry holds a reference
// until RemoveAll. Item starts with a non-null dummy pointer, so a failed lookup must have set it
// to null, and takes over the returned reference without another AddRef.
IFdtChannelPtr Item(IFdtChannelCollection* dictionary, const _variant_t& key, HRESULT* result = nullptr)
{
    IFdtChannel* channel = reinterpret_cast<IFdtChannel*>(1);
    const HRESULT hr = dictionary->Item(key, &channel);
    if (result)
        *result = hr;
    if (FAILED(hr))
    {
        EXPECT_EQ(nullptr, channel);
    }
    return IFdtChannelPtr(SUCCEEDED(hr) ? channel : nullptr, false);
}

_bstr_t IdOf(IFdtChannel* channel)
{
    BSTR id = nullptr;
    EXPECT_EQ(S_OK, IChannelConfigurationPtr(channel)->GetChannelId(&id));
    // false hands the BSTR over without a copy, so the _bstr_t frees it.
    return _bstr_t(id, false);
}
} // namespace

TEST(ChannelDictionary, FindsChannelsByIdAndByPosition)
{
    IFdtChannelCollectionPtr dictionary = CreateChannelDictionary();
    ASSERT_TRUE(dictionary);
    IChannelDictionaryPtr filler(dictionary.GetInterfacePtr());
    ASSERT_TRUE(filler);
    // The object is run as soon as it exists.
    EXPECT_EQ(S_OK, OleRun(dictionary));

    FakeDtm dtm;
    // The third id holds quotes and brackets, which a lookup must treat as plain characters.
    const std::u16string ids[] = {u"pressureValue_Id", u"loopCurrent_Id", u"odd'{<}\"_Id"};
    for (const std::u16string& id : ids)
    {
        auto channel = CreateChannel(kChannelModeProcessValue, &dtm);
        ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(id.c_str())));
        EXPECT_EQ(S_OK, filler->Add(_bstr_t(id.c_str()), channel));
    }
    LONG count = 0;
    EXPECT_EQ(S_OK, dictionary->Count(&count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(E_POINTER, dictionary->Count(nullptr));

    for (LONG position = 1; position <= 3; ++position)
        EXPECT_EQ(_bstr_t(ids[position - 1].c_str()), IdOf(Item(dictionary, _variant_t(position))));
    for (const std::u16string& id : ids)
        EXPECT_EQ(_bstr_t(id.c_str()), IdOf(Item(dictionary, _variant_t(id.c_str()))));

    HRESULT hr = S_OK;
    // With three channels, 0 and 4 are the positions just outside the range 1 to 3.
    EXPECT_FALSE(Item(dictionary, _variant_t(0L), &hr));
    EXPECT_EQ(E_INVALIDARG, hr);
    EXPECT_FALSE(Item(dictionary, _variant_t(4L), &hr));
    EXPECT_EQ(E_INVALIDARG, hr);
    // Ids are matched with their case, unlike the protocol ids of the bus information factory.
    EXPECT_FALSE(Item(dictionary, _variant_t(u"PRESSUREVALUE_ID"), &hr));
    EXPECT_EQ(E_INVALIDARG, hr);
    EXPECT_FALSE(Item(dictionary, _variant_t(), &hr)); // VT_EMPTY reads as position 0
    EXPECT_EQ(E_INVALIDARG, hr);
    EXPECT_EQ(E_POINTER, dictionary->Item(_variant_t(1L), nullptr));
    EXPECT_EQ(E_POINTER, filler->Add(_bstr_t(u"x"), nullptr));
}

TEST(ChannelDictionary, RemoveAllDropsTheReferences)
{
    IFdtChannelCollectionPtr dictionary = CreateChannelDictionary();
    IChannelDictionaryPtr filler(dictionary.GetInterfacePtr());
    FakeDtm dtm;
    auto channel = CreateChannel(kChannelModeProcessValue, &dtm);
    ASSERT_EQ(S_OK, channel->SetChannelId(_bstr_t(u"a_Id")));
    EXPECT_EQ(S_OK, filler->Add(_bstr_t(u"a_Id"), channel));
    // A second channel under the same id is kept too; the id finds the first.
    auto second = CreateChannel(kChannelModeProcessValue, &dtm);
    // This channel was never given an id of its own; the entry goes by the id passed to Add.
    EXPECT_EQ(S_OK, filler->Add(_bstr_t(u"a_Id"), second));
    LONG count = 0;
    dictionary->Count(&count);
    EXPECT_EQ(2, count);
    // Only the IUnknown pointers of one COM object are sure to be the same, so identity is
    // compared through them.
    EXPECT_EQ(static_cast<IUnknown*>(IUnknownPtr(channel.GetInterfacePtr())),
              static_cast<IUnknown*>(IUnknownPtr(Item(dictionary, _variant_t(u"a_Id")).GetInterfacePtr())));

    // AddRef returns the new count, so one less is the count without this probe. The dictionary
    // must have held exactly one reference.
    const ULONG before = channel->AddRef() - 1;
    channel->Release();
    EXPECT_EQ(S_OK, filler->RemoveAll());
    const ULONG after = channel->AddRef() - 1;
    channel->Release();
    EXPECT_EQ(before - 1, after);
    dictionary->Count(&count);
    EXPECT_EQ(0, count);
}
