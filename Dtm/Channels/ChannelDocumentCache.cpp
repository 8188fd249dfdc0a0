/*
 * Finds the result of a step by a hash over its inputs, then compares those inputs in full before
 * handing it out. Find turns the inputs into views that copy no characters, searches under the
 * lock, runs `make` without it on a miss, and searches again before inserting. Characters are
 * copied into an Entry only after a miss. The multimap lets different inputs with the same hash
 * stand side by side.
 */
#include "Dtm/Channels/ChannelDocumentCache.h"

#include "Platform/Mutex.h"
#include "Platform/OleAuto.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
struct View
{
    bool null = true;
    std::u16string_view text;
    // A shared text, told apart by identity (then `text` is empty).
    const CSharedChannelTexts::Text* shared = nullptr;
};

View ViewOf(const CChannelDocumentCache::Input& value)
{
    // A shared input whose text is null is marked null but stays a shared one, so it does not
    // match a null plain text: KeptInput::Matches compares the kind as well.
    if (value.shared != nullptr)
        return {*value.shared == nullptr, {}, value.shared};
    if (value.characters == nullptr)
        return {};
    return {false, std::u16string_view(value.characters, value.length)};
}

// One input of a kept result: a copy of its characters, or the shared text
// itself (kept alive, so that no other text takes its address).
struct KeptInput
{
    bool null = true;
    std::u16string text;
    CSharedChannelTexts::Text shared;
    bool byIdentity = false;

    bool Matches(const View& view) const
    {
        if (byIdentity != (view.shared != nullptr) || null != view.null)
            return false;
        return byIdentity ? shared == *view.shared : text == view.text;
    }
};

// One kept result with the inputs it was made of.
struct Entry
{
    CChannelDocumentCache::Step step;
    unsigned variant;
    std::vector<KeptInput> inputs;
    CChannelDocumentCache::Result result;

    bool Matches(CChannelDocumentCache::Step otherStep, unsigned otherVariant, const std::vector<View>& other) const
    {
        // The sizes must agree before the loop, which indexes `other` by the positions of
        // `inputs`.
        if (step != otherStep || variant != otherVariant || inputs.size() != other.size())
            return false;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (!inputs[i].Matches(other[i]))
                return false;
        return true;
    }
};

struct Cache
{
    Threading::CMutex lock;
    std::unordered_multimap<std::size_t, Entry> entries KR70_GUARDED_BY(lock);
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

std::size_t HashOf(CChannelDocumentCache::Step step, unsigned variant, const std::vector<View>& inputs)
{
    // Step 1 with variant 2 starts at 33, as would step 0 with variant 33. Such clashes cost an
    // extra comparison but give no wrong result, because Entry::Matches checks the step and
    // variant themselves.
    std::size_t hash = static_cast<std::size_t>(step) * 31u + variant;
    for (const View& input : inputs)
    {
        std::size_t part = 0x9E3779B9u;
        if (input.shared != nullptr)
            part = std::hash<const void*>{}(input.shared->get()) ^ 0x5BD1E995u;
        else if (!input.null)
            part = std::hash<std::u16string_view>{}(input.text);
        // Mixing in the shifted running hash makes the order of the inputs count, so the same two
        // texts swapped normally hash differently.
        hash ^= part + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    }
    return hash;
}
} // namespace

// `characters` is declared ahead of `length` in Input, so it is already set when the initialiser
// of `length` tests it.
CChannelDocumentCache::Input::Input(const _bstr_t* text)
    : characters(text != nullptr ? static_cast<const WCHAR*>(*text) : nullptr),
      length(characters != nullptr ? text->length() : 0)
{
}

CChannelDocumentCache::Input::Input(BSTR text) : characters(text), length(text != nullptr ? SysStringLen(text) : 0) {}

CChannelDocumentCache::Input::Input(const WCHAR* text, std::size_t length)
    : characters(text), length(text != nullptr ? length : 0)
{
}

CChannelDocumentCache::Input::Input(const CSharedChannelTexts::Text& text) : shared(&text) {}

CChannelDocumentCache::Result CChannelDocumentCache::Find(Step step, unsigned variant,
                                                          std::initializer_list<CChannelDocumentCache::Input> inputs,
                                                          const std::function<Made()>& make)
{
    std::vector<View> views;
    views.reserve(inputs.size());
    std::size_t length = 0;
    for (const CChannelDocumentCache::Input& value : inputs)
    {
        views.push_back(ViewOf(value));
        length += views.back().text.size();
    }
    // Shared texts add nothing to this sum, since their view's `text` is empty. Plain inputs of
    // 65,536 characters together are still kept; one character more bypasses the cache.
    if (length > kMaxInputLength)
        return std::make_shared<const Made>(make());

    const std::size_t hash = HashOf(step, variant, views);
    Cache& cache = TheCache();
    {
        Threading::CMutexLock guard(cache.lock);
        const auto [first, last] = cache.entries.equal_range(hash);
        for (auto entry = first; entry != last; ++entry)
            if (entry->second.Matches(step, variant, views))
                return entry->second.result;
    }

    // The first guard has gone out of scope, so a `make` that calls Find itself does not meet a
    // lock this thread holds.
    Result made = std::make_shared<const Made>(make());
    Entry entry{step, variant, {}, made};
    entry.inputs.reserve(views.size());
    for (const View& input : views)
    {
        KeptInput& kept = entry.inputs.emplace_back();
        kept.null = input.null;
        kept.byIdentity = input.shared != nullptr;
        if (kept.byIdentity)
            kept.shared = *input.shared;
        else
            kept.text = std::u16string(input.text);
    }

    // Another thread may have kept an equal result in the meantime. Searching and inserting under
    // one hold of the lock prevents duplicates, which the multimap would accept. The range is
    // fetched anew because the map may have changed since the first search.
    Threading::CMutexLock guard(cache.lock);
    const auto [first, last] = cache.entries.equal_range(hash);
    for (auto kept = first; kept != last; ++kept)
        if (kept->second.Matches(step, variant, views))
            return kept->second.result;
    // With 256 results kept, the next new one empties the map and is then its only entry.
    if (cache.entries.size() >= kMaxEntries)
        cache.entries.clear();
    cache.entries.emplace(hash, std::move(entry));
    return made;
}

std::size_t CChannelDocumentCache::Size()
{
    Cache& cache = TheCache();
    Threading::CMutexLock guard(cache.lock);
    return cache.entries.size();
}
