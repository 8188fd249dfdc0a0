// The texts of one language as read from one language file or text: an
// immutable table from key to display text, built once and shared by every
// DTM object that shows this language (see LanguageSupport.h). Keys and texts
// lie in one block of characters; the index is sorted by key.
//
// Lives on: any thread. Immutable after construction, so lookups take no lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CLanguageTexts
{
public:
    using Source = std::map<std::u16string, std::u16string, std::less<>>;

    explicit CLanguageTexts(const Source& texts);

    CLanguageTexts(const CLanguageTexts&) = delete;
    CLanguageTexts& operator=(const CLanguageTexts&) = delete;

    // True and the text when the key is in the table.
    bool Find(std::u16string_view key, std::u16string_view& text) const noexcept;
    bool Contains(std::u16string_view key) const noexcept;
    std::size_t Count() const noexcept { return m_entries.size(); }

private:
    struct Entry
    {
        std::uint32_t keyAt;
        std::uint32_t keyLength;
        std::uint32_t textAt;
        std::uint32_t textLength;
    };
    std::u16string_view Key(const Entry& entry) const noexcept;
    const Entry* Lookup(std::u16string_view key) const noexcept;

    std::u16string m_chars;
    std::vector<Entry> m_entries;
};
