// What the channels of the process made of their documents, kept so that the
// same step on the same inputs is made once per process. A DTM object sets up
// its process channels with the same id, protocol and parameter document as
// every other object of its device type; each step parses a document, changes
// it and writes it back as text, which costs far more than looking the result
// up. The steps are pure: their result depends on their inputs alone (the
// document's text, the id, the protocol's id and name, the channel's modes),
// never on the channel, its DTM or the data set.
//
// Rules:
// - A result is immutable and shared: a channel takes its text (a shared text
//   of CSharedChannelTexts) and copies of its values, and stores the
//   properties in its own data set itself, so a hit does exactly what a
//   channel that made the result itself does afterwards.
// - A step that fails (its make throws) keeps nothing: the next channel with
//   the same inputs makes it again and fails the same way, with the same log.
// - Bounded: inputs longer than kMaxInputLength characters together are made
//   every time and not kept; when kMaxEntries results are kept, all of them
//   are dropped before the next one is kept (a channel holding a result keeps
//   it). What a frame hands its channels therefore never grows the process.
// - A null text and an empty one are different inputs.
// - An input given as a shared text (CSharedChannelTexts) is told apart by
//   the text object, not by its characters: a shared text never changes, so
//   the result made for it holds for as long as the text lives, and the kept
//   result keeps the text alive (its address cannot come back as another
//   text's). Looking it up costs no walk over the text, which is what a
//   channel given the same shared document as every other object's saves.
//   The same characters given as a plain text are another input.
//
// Lock: the cache's own mutex, held only to look up and to insert; a result
// is made outside it, so two channels may make the same result at once (the
// first one kept wins; both are equal). Results are read without a lock.
// Lives on: any thread; one cache per process, freed when the library unloads.
#pragma once

#include "Dtm/Channels/SharedChannelTexts.h"
#include "Platform/ComDef.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>

class CChannelDocumentCache
{
public:
    static constexpr std::size_t kMaxEntries = 256;
    static constexpr std::size_t kMaxInputLength = 64 * 1024;

    // The steps whose results are kept; a step's variant tells apart what
    // else changes the result (such as the channel's modes).
    enum class Step
    {
        IdSet,
        ParametersTaken,
        ProtocolAdded,
    };

    // What a step made: the channel's new document text (null: the step left
    // the document as it was) and what the channel reads from the new
    // document, as the document holds it (no conversion; "" when absent or
    // not read).
    struct Made
    {
        CSharedChannelTexts::Text text;
        _bstr_t id;
        _bstr_t tag;
        _bstr_t protection;
        _bstr_t frameApplicationTag;
    };
    using Result = std::shared_ptr<const Made>;

    // One input, as a view of a text the caller keeps until Find returns,
    // or a shared text (told apart by identity, see above).
    struct Input
    {
        Input(const _bstr_t* text);
        Input(BSTR text);
        // The first `length` characters of `text` (null: a null text).
        Input(const WCHAR* text, std::size_t length);
        Input(const CSharedChannelTexts::Text& text);
        const WCHAR* characters = nullptr;
        std::size_t length = 0;
        const CSharedChannelTexts::Text* shared = nullptr;
    };

    // The result of the step on these inputs, made before by any channel of
    // the process, or made now by `make` (its exceptions are passed on).
    static Result Find(Step step, unsigned variant, std::initializer_list<Input> inputs,
                       const std::function<Made()>& make);

    // The number of results kept now (for tests of the bound).
    static std::size_t Size();
};
