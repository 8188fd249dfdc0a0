// A DTMInfo text of the DTM (its state, user level, data-set state,
// communication, language change, ...) as the parts of a control read it:
// an attribute as the query "//@name" selects it (the first attribute of that
// name in document order) and an attribute of the root element named DTMInfo
// ("/DTMInfo/@name").
//
// Rules: a text is parsed once; the last eight distinct texts read in the
// process are kept with what they hold and shared read-only by every control
// (a notification reaches the controller, the edit model and the status area
// with the same text, and the DTM sends few distinct texts, such as the
// communication flag's two). A CDtmInfo never changes once made.
//
// Thread: any; the cache is under its own lock and is emptied when the
// control library unloads.
#pragma once

#include "Platform/ComDef.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CDtmInfo
{
public:
    // What the text holds; null when it does not parse as a document.
    static std::shared_ptr<const CDtmInfo> Of(const _bstr_t& text);

    // The first attribute named `name` in document order ("//@name"), `fallback` when none.
    _bstr_t Any(std::u16string_view name, const _bstr_t& fallback = _bstr_t(u"")) const;
    // The attribute of the root element when that is DTMInfo ("/DTMInfo/@name"), `fallback` when none.
    _bstr_t OfRoot(std::u16string_view name, const _bstr_t& fallback) const;

private:
    using Attributes = std::vector<std::pair<std::u16string, std::u16string>>;
    static std::shared_ptr<const CDtmInfo> Parse(const _bstr_t& text);

    Attributes m_all;  // every element's attributes, in document order
    Attributes m_root; // the DTMInfo root element's
};
