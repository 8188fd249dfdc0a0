// The cache of what the channels of the process made of their documents: a
// step on inputs already seen answers the result made before; anything that
// tells the inputs apart makes a new one; a failed step keeps nothing; and
// what a frame could hand its channels never grows the cache past its bound.
#include "Dtm/Channels/ChannelDocumentCache.h"
#include "support/HeapInUse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Step = CChannelDocumentCache::Step;
using testsupport::HeapInUse;

// A result that tells which make produced it.
CChannelDocumentCache::Made MadeNamed(const std::u16string& name)
{
    CChannelDocumentCache::Made made;
    made.text = CSharedChannelTexts::Share(_bstr_t(name.c_str()));
    made.tag = name.c_str();
    return made;
}

// Inputs of a kind no channel of the test process makes, so that no other
// test's results are found.
_bstr_t Unique(const char16_t* text)
{
    return _bstr_t((std::u16string(u"cache-test:") + text).c_str());
}
} // namespace

TEST(ChannelDocumentCache, TheSameStepOnTheSameInputsIsMadeOnceAndAnyDifferenceIsMadeAnew)
{
    const _bstr_t document = Unique(u"<FDT/>");
    const _bstr_t id = Unique(u"id");
    const _bstr_t other = Unique(u"other");
    const _bstr_t empty(u"");
    const _bstr_t null;
    // Shared texts are told apart by the text object (a channel handed the
    // same shared document as another finds its result without a walk).
    const CSharedChannelTexts::Text sharedDocument = CSharedChannelTexts::Share(document);
    const CSharedChannelTexts::Text sharedOther = CSharedChannelTexts::Share(other);
    struct Case
    {
        const char* name;
        Step step;
        unsigned variant;
        std::initializer_list<CChannelDocumentCache::Input> inputs;
    };
    // Each differs from every other in exactly what its name says.
    const Case cases[] = {
        {"the base", Step::IdSet, 0, {&document, &id}},
        {"another step", Step::ParametersTaken, 0, {&document, &id}},
        {"another variant", Step::IdSet, 1, {&document, &id}},
        {"another second input", Step::IdSet, 0, {&document, &other}},
        {"an empty second input", Step::IdSet, 0, {&document, &empty}},
        {"a null second input", Step::IdSet, 0, {&document, &null}},
        {"the inputs swapped", Step::IdSet, 0, {&id, &document}},
        {"one input more", Step::IdSet, 0, {&document, &id, &empty}},
        {"the first input as a shared text", Step::IdSet, 0, {sharedDocument, &id}},
        {"another shared text", Step::IdSet, 0, {sharedOther, &id}},
        {"a shared text second", Step::IdSet, 0, {&document, sharedDocument}},
    };
    std::vector<CChannelDocumentCache::Result> results;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        int makes = 0;
        const auto make = [&] {
            ++makes;
            return MadeNamed(std::u16string(u"made for ") + std::u16string(test.name, test.name + strlen(test.name)));
        };
        const CChannelDocumentCache::Result made = CChannelDocumentCache::Find(test.step, test.variant, test.inputs, make);
        EXPECT_EQ(makes, 1);
        ASSERT_NE(made, nullptr);
        // Found again: made no more.
        const CChannelDocumentCache::Result again = CChannelDocumentCache::Find(test.step, test.variant, test.inputs, make);
        EXPECT_EQ(makes, 1);
        EXPECT_EQ(again, made);
        results.push_back(made);
    }
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(results[i]->tag)),
                  std::u16string(u"made for ") + std::u16string(cases[i].name, cases[i].name + strlen(cases[i].name)));
}

TEST(ChannelDocumentCache, ATextOfKnownLengthIsTheSameInputAsTheSameCharactersInAnyForm)
{
    const _bstr_t document = Unique(u"<FDT/>");
    const _bstr_t idText = Unique(u"pressureValue_Id");
    const std::u16string idCharacters(static_cast<const WCHAR*>(idText), idText.length());
    const _bstr_t empty(u"");
    const _bstr_t null;
    const CChannelDocumentCache::Result made =
        CChannelDocumentCache::Find(Step::IdSet, 0, {&document, &idText}, [] { return MadeNamed(u"by text"); });
    const CChannelDocumentCache::Result madeEmpty =
        CChannelDocumentCache::Find(Step::IdSet, 0, {&document, &empty}, [] { return MadeNamed(u"empty"); });
    const CChannelDocumentCache::Result madeNull =
        CChannelDocumentCache::Find(Step::IdSet, 0, {&document, &null}, [] { return MadeNamed(u"null"); });
    struct Case
    {
        const char* name;
        CChannelDocumentCache::Input input;
        CChannelDocumentCache::Result expected; // null: another input, made anew
    };
    // The characters in a buffer of the caller's, longer than the text.
    const std::u16string longer = idCharacters + u"_more";
    const Case cases[] = {
        {"the same characters", {idCharacters.c_str(), idCharacters.size()}, made},
        {"a prefix of a longer buffer", {longer.c_str(), idCharacters.size()}, made},
        {"one character less", {idCharacters.c_str(), idCharacters.size() - 1}, nullptr},
        {"the longer buffer whole", {longer.c_str(), longer.size()}, nullptr},
        {"no characters", {u"", 0}, madeEmpty},
        {"a null text", {static_cast<const WCHAR*>(nullptr), 0}, madeNull},
        {"a null text with a length", {static_cast<const WCHAR*>(nullptr), 4}, madeNull},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        int makes = 0;
        const CChannelDocumentCache::Result found =
            CChannelDocumentCache::Find(Step::IdSet, 0, {&document, test.input}, [&] {
                ++makes;
                return MadeNamed(u"another");
            });
        if (test.expected != nullptr)
        {
            EXPECT_EQ(makes, 0);
            EXPECT_EQ(found, test.expected);
        }
        else
        {
            // Made now, or by an earlier run of this test in the process.
            EXPECT_LE(makes, 1);
            EXPECT_NE(found, made);
            EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(found->tag)), u"another");
        }
    }
}

TEST(ChannelDocumentCache, AFailedStepKeepsNothingAndTheResultsKeptStayWithinTheBound)
{
    const _bstr_t bad = Unique(u"<not a document");
    int makes = 0;
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(CChannelDocumentCache::Find(Step::ParametersTaken, 0, {&bad},
                                                 [&]() -> CChannelDocumentCache::Made {
                                                     ++makes;
                                                     throw std::runtime_error("unusable");
                                                 }),
                     std::runtime_error);
    EXPECT_EQ(makes, 2) << "a failure is made again";

    // Many different documents: the cache stays bounded, and a result a
    // caller still holds stays whole when the cache drops it.
    const _bstr_t firstText = Unique(u"document 0");
    const CChannelDocumentCache::Result held =
        CChannelDocumentCache::Find(Step::ParametersTaken, 0, {&firstText}, [] { return MadeNamed(u"held"); });
    for (std::size_t i = 1; i <= 3 * CChannelDocumentCache::kMaxEntries; ++i)
    {
        const std::string digits = std::to_string(i);
        const _bstr_t text = Unique(std::u16string(digits.begin(), digits.end()).c_str());
        CChannelDocumentCache::Find(Step::ParametersTaken, 0, {&text}, [] { return MadeNamed(u"any"); });
        ASSERT_LE(CChannelDocumentCache::Size(), CChannelDocumentCache::kMaxEntries);
    }
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(*held->text)), u"held");

    // Inputs longer than the bound are made every time and never kept.
    const std::u16string longText(CChannelDocumentCache::kMaxInputLength + 1, u'x');
    const _bstr_t tooLong(longText.c_str());
    makes = 0;
    for (int attempt = 0; attempt < 2; ++attempt)
        CChannelDocumentCache::Find(Step::ParametersTaken, 0, {&tooLong}, [&] {
            ++makes;
            return MadeNamed(u"long");
        });
    EXPECT_EQ(makes, 2);
}

// A channel's text that goes and comes back, as each new object of a
// project or each fuzz input makes it again: the pool keeps no place and no
// memory per round, so a run of them leaves the heap as it was.
TEST(SharedChannelTexts, ATextSharedAgainAfterItHasGoneLeavesTheHeapAsItWas)
{
    const _bstr_t text = Unique(u"<FDT><Channel/></FDT>");
    CSharedChannelTexts::Share(text); // the first round may grow the pool's table
    const std::size_t before = HeapInUse();
    for (int round = 0; round < 40; ++round)
    {
        const CSharedChannelTexts::Text shared = CSharedChannelTexts::Share(text);
        EXPECT_EQ(CSharedChannelTexts::Share(text), shared) << "an equal text held is shared";
    }
    EXPECT_EQ(HeapInUse(), before);
}
