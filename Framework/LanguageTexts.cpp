/*
 * Packs the ordered source into a character block and an index of offsets, then answers each key
 * by a binary search over that index.
 */
#include "Framework/LanguageTexts.h"

#include <algorithm>

CLanguageTexts::CLanguageTexts(const Source& texts)
{
    // Adding up the lengths first lets the block be allocated once instead of growing with each
    // text.
    std::size_t characters = 0;
    for (const auto& [key, text] : texts)
        characters += key.size() + text.size();
    m_chars.reserve(characters);
    m_entries.reserve(texts.size());
    // The source is ordered by key, so the index is sorted as it is built.
    for (const auto& [key, text] : texts)
    {
        Entry entry{};
        // Offsets count UTF-16 units. For A="Yes" and B="No" the block is "AYesBNo": B has keyAt
        // 4, textAt 5 and textLength 2.
        entry.keyAt = static_cast<std::uint32_t>(m_chars.size());
        entry.keyLength = static_cast<std::uint32_t>(key.size());
        m_chars += key;
        entry.textAt = static_cast<std::uint32_t>(m_chars.size());
        entry.textLength = static_cast<std::uint32_t>(text.size());
        m_chars += text;
        m_entries.push_back(entry);
    }
}

std::u16string_view CLanguageTexts::Key(const Entry& entry) const noexcept
{
    return std::u16string_view(m_chars).substr(entry.keyAt, entry.keyLength);
}

const CLanguageTexts::Entry* CLanguageTexts::Lookup(std::u16string_view key) const noexcept
{
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                        [this](const Entry& entry, std::u16string_view wanted) {
                                            return Key(entry) < wanted;
                                        });
    // The search stops at the first key not below the wanted one, which for an absent key is the
    // end or a larger key.
    if (found == m_entries.end() || Key(*found) != key)
        return nullptr;
    return &*found;
}

bool CLanguageTexts::Find(std::u16string_view key, std::u16string_view& text) const noexcept
{
    const Entry* entry = Lookup(key);
    if (entry == nullptr)
        return false;
    // The view points into this object's block, so the caller must keep the object alive while
    // using it.
    text = std::u16string_view(m_chars).substr(entry->textAt, entry->textLength);
    return true;
}

bool CLanguageTexts::Contains(std::u16string_view key) const noexcept
{
    return Lookup(key) != nullptr;
}
