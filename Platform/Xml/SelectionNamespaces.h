// SelectionNamespaces: the prefix table that the document property
// "SelectionNamespaces" declares for queries, parsed from its text
// ("xmlns:p='uri' xmlns:q=\"uri2\" "). Immutable once parsed.
#pragma once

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
    // Nullopt when the text is not a list of namespace declarations. A
    // prefix declared twice keeps its last URI.
    static std::optional<SelectionNamespaces> Parse(std::string_view text);

    // The URI bound to `prefix` (empty prefix: the default declaration), or null.
    const std::string* Lookup(std::string_view prefix) const noexcept;
    bool Empty() const noexcept { return m_bindings.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> m_bindings;
};
} // namespace kr70::xml
