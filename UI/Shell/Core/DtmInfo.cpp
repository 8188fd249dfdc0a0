/*
 * Turns a DTMInfo XML text into two flat attribute lists, one for every element and one for the
 * root, and answers lookups by name from them. Of is the way in: it searches a small process-wide
 * cache by the full text and calls Parse only on a miss. Callers share the immutable result, so an
 * entry dropped from the cache lives on while someone holds it.
 */
#include "UI/Shell/Core/DtmInfo.h"

#include "Common/GlobalUtilities.h"
#include "Platform/Mutex.h"

#include "Platform/MsXml.h"
#include "Platform/XmlAttributes.h"

#include <deque>

namespace
{
constexpr std::size_t kKeptTexts = 8;

std::u16string ToText(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars != nullptr ? std::u16string(chars, text.length()) : std::u16string();
}

// The first match wins, which gives document order for repeated names. A null result means the
// attribute is absent; an empty value is still found, so the fallback is not used for it.
const std::u16string* Find(const std::vector<std::pair<std::u16string, std::u16string>>& attributes,
                           std::u16string_view name)
{
    for (const auto& [own, value] : attributes)
    {
        if (own == name)
            return &value;
    }
    return nullptr;
}

struct Cache
{
    Threading::CMutex lock;
    // Most recent first.
    std::deque<std::pair<std::u16string, std::shared_ptr<const CDtmInfo>>> texts KR70_GUARDED_BY(lock);
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}
} // namespace

std::shared_ptr<const CDtmInfo> CDtmInfo::Of(const _bstr_t& text)
{
    const std::u16string key = ToText(text);
    Cache& cache = TheCache();
    {
        Threading::CMutexLock guard(cache.lock);
        for (auto entry = cache.texts.begin(); entry != cache.texts.end(); ++entry)
        {
            if (entry->first == key)
            {
                // Copied before the erase, which destroys the entry; pushing it to the front keeps
                // recently used texts longest.
                auto found = *entry;
                cache.texts.erase(entry);
                cache.texts.push_front(found);
                return found.second;
            }
        }
    }
    // Parsed outside the lock: another thread may parse the same text meanwhile,
    // which only costs the time.
    std::shared_ptr<const CDtmInfo> info = Parse(text);
    // A text that does not parse is not remembered, so it is parsed again each time.
    if (info == nullptr)
        return nullptr;
    Threading::CMutexLock guard(cache.lock);
    cache.texts.emplace_front(key, info);
    // The ninth entry pushes out the one unused for longest.
    if (cache.texts.size() > kKeptTexts)
        cache.texts.pop_back();
    return info;
}

std::shared_ptr<const CDtmInfo> CDtmInfo::Parse(const _bstr_t& text)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(text);
    if (document == nullptr)
        return nullptr;
    auto info = std::make_shared<CDtmInfo>();
    std::u16string texts;
    std::vector<Kr70XmlAttribute> places;
    auto read = [&](IXMLDOMNode* element, Attributes& into) {
        // The error leaves Of as a _com_error before anything is cached.
        if (FAILED(Kr70XmlReadAttributes(element, texts, places)))
            _com_issue_error(E_FAIL);
        for (const Kr70XmlAttribute& place : places)
            into.emplace_back(place.Name(texts), place.Value(texts));
    };
    // For <DTMInfo a="1"><x a="2" b="3"/></DTMInfo> the full list is a=1, a=2, b=3: Any gives "1"
    // for a and "3" for b, while OfRoot gives the fallback for b.
    IXMLDOMNodeListPtr elements = document->selectNodes(_bstr_t(u"//*"));
    for (IXMLDOMNodePtr element = elements != nullptr ? elements->nextNode() : nullptr; element != nullptr;
         element = elements->nextNode())
        read(element, info->m_all);
    IXMLDOMElementPtr root = document->GetdocumentElement();
    // As in the XPath "/DTMInfo", the name must carry no namespace. With one, the root list stays
    // empty, though Any still finds the attributes.
    if (root != nullptr && root->GetnodeName() == _bstr_t(u"DTMInfo") && root->GetnamespaceURI().length() == 0)
        read(root, info->m_root);
    return info;
}

_bstr_t CDtmInfo::Any(std::u16string_view name, const _bstr_t& fallback) const
{
    const std::u16string* value = Find(m_all, name);
    return value != nullptr ? _bstr_t(value->c_str()) : fallback;
}

_bstr_t CDtmInfo::OfRoot(std::u16string_view name, const _bstr_t& fallback) const
{
    const std::u16string* value = Find(m_root, name);
    return value != nullptr ? _bstr_t(value->c_str()) : fallback;
}
