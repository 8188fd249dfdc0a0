// SelectionNamespaces: the prefix table that the document property
// "SelectionNamespaces" declares for queries, parsed from its text
// ("xmlns:p='uri' xmlns:q=\"uri2\" "). Immutable once parsed.
//
// Shared: the readers of replies and documents declare the same few texts
// on every document they load, so a text is parsed once per process and
// its table handed to every document that declares it (Shared). The tables
// of up to kSharedTexts different texts are kept until the process ends;
// a text beyond those is parsed for its document alone. Lock: the shared
// tables' own mutex (taken only to find or add a text, never while a table
// is read). Lives on: any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kr70::xml
{
class SelectionNamespaces
{
public:
    // How many different texts keep a shared table.
    static constexpr std::size_t kSharedTexts = 32;

    // Nullopt when the text is not a list of namespace declarations. A
    // prefix declared twice keeps its last URI.
    static std::optional<SelectionNamespaces> Parse(std::string_view text);
    // The table of the text as Parse makes it, the same object for every
    // caller with the same text (see above); null when the text does not parse.
    static std::shared_ptr<const SelectionNamespaces> Shared(std::string_view text);

    // The URI bound to `prefix` (empty prefix: the default declaration), or null.
    const std::string* Lookup(std::string_view prefix) const noexcept;
    bool Empty() const noexcept { return m_bindings.empty(); }
    // The text the table was parsed from.
    const std::string& Text() const noexcept { return m_text; }

private:
    std::string m_text;
    std::vector<std::pair<std::string, std::string>> m_bindings;
};
} // namespace kr70::xml
