#include "Platform/Xml/SelectionNamespaces.h"

namespace kr70::xml
{
namespace
{
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
           u == '.' || u >= 0x80;
}
} // namespace

std::optional<SelectionNamespaces> SelectionNamespaces::Parse(std::string_view text)
{
    SelectionNamespaces result;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
    };
    for (;;)
    {
        skipSpace();
        if (i == text.size())
            return result;
        if (text.compare(i, 5, "xmlns") != 0)
            return std::nullopt;
        i += 5;
        std::string prefix;
        if (i < text.size() && text[i] == ':')
        {
            ++i;
            const std::size_t start = i;
            while (i < text.size() && IsNameChar(text[i]))
                ++i;
            if (i == start)
                return std::nullopt;
            prefix.assign(text.substr(start, i - start));
        }
        skipSpace();
        if (i == text.size() || text[i] != '=')
            return std::nullopt;
        ++i;
        skipSpace();
        if (i == text.size() || (text[i] != '\'' && text[i] != '"'))
            return std::nullopt;
        const char quote = text[i++];
        const std::size_t end = text.find(quote, i);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string uri(text.substr(i, end - i));
        i = end + 1;
        if (i < text.size() && !IsSpace(text[i]))
            return std::nullopt;
        bool replaced = false;
        for (auto& binding : result.m_bindings)
            if (binding.first == prefix)
            {
                binding.second = uri;
                replaced = true;
            }
        if (!replaced)
            result.m_bindings.emplace_back(std::move(prefix), std::move(uri));
    }
}

const std::string* SelectionNamespaces::Lookup(std::string_view prefix) const noexcept
{
    for (const auto& binding : m_bindings)
        if (binding.first == prefix)
            return &binding.second;
    return nullptr;
}
} // namespace kr70::xml
