/*
 * Turns a text of xmlns declarations into a prefix table and hands the same table to callers that
 * bring the same text. Shared searches the kept tables first and calls Parse only when the text is
 * not among them. Lookup then reads a table without a lock, which holds because nothing changes a
 * table once Parse has returned it.
 */
#include "Platform/Xml/SelectionNamespaces.h"

#include "Platform/Mutex.h"

namespace kr70::xml
{
namespace
{
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The colon is left out, so the name in "xmlns:a:b='u'" ends after "a" and Parse rejects the text
// for want of '='. Bytes from 0x80 up pass, which admits UTF-8 letters.
bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
           u == '.' || u >= 0x80;
}
} // namespace

// Each round of the loop reads one declaration at the cursor i. An empty or blank text gives an
// empty table, not nullopt.
std::optional<SelectionNamespaces> SelectionNamespaces::Parse(std::string_view text)
{
    SelectionNamespaces result;
    result.m_text.assign(text);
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
        // White space must separate declarations: "xmlns:a='u'xmlns:b='v'" is rejected here.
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

std::shared_ptr<const SelectionNamespaces> SelectionNamespaces::Shared(std::string_view text)
{
    struct Tables
    {
        Threading::CMutex mutex;
        std::vector<std::shared_ptr<const SelectionNamespaces>> kept KR70_GUARDED_BY(mutex);
    };
    // Never destroyed: a document may still declare prefixes while static
    // objects are destroyed at the process's end (the tables themselves live
    // as long as a document holds them).
    static Tables* const tables = new Tables;
    {
        Threading::CMutexLock lock(tables->mutex);
        for (const auto& table : tables->kept)
            if (table->m_text == text)
                return table;
    }
    // Parsed with the lock released, so two threads may parse the same new text at once; the
    // second search below settles which table is kept.
    auto parsed = Parse(text);
    if (!parsed)
        return nullptr;
    auto table = std::make_shared<const SelectionNamespaces>(std::move(*parsed));
    Threading::CMutexLock lock(tables->mutex);
    // Another thread may have added the same text meanwhile: its table is the shared one.
    for (const auto& kept : tables->kept)
        if (kept->m_text == text)
            return kept;
    if (tables->kept.size() < kSharedTexts)
        tables->kept.push_back(table);
    return table;
}

// The pointer leads into the table and is valid only while the table lives. A prefix declared with
// an empty URI gives a pointer to an empty string, not null.
const std::string* SelectionNamespaces::Lookup(std::string_view prefix) const noexcept
{
    for (const auto& binding : m_bindings)
        if (binding.first == prefix)
            return &binding.second;
    return nullptr;
}
} // namespace kr70::xml
