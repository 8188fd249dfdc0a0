/*
 * Holds a list entry's texts, number and invalid flag, and compares entries by their texts alone.
 * The invalid flag is fixed at construction, while caption and tag can be replaced later.
 */
#include "UI/Contracts/Choice.h"

namespace
{
// Full-length, case-sensitive comparison; a null text equals the empty text.
bool SameText(const _bstr_t& a, const _bstr_t& b)
{
    const unsigned int length = a.length();
    if (length != b.length())
        return false;
    const OLECHAR* pa = static_cast<const OLECHAR*>(a);
    const OLECHAR* pb = static_cast<const OLECHAR*>(b);
    // With length 0 the loop never runs, so a null pointer is not read. "Ab" and "ab" pass the
    // length check and differ at index 0.
    for (unsigned int i = 0; i < length; ++i)
    {
        if (pa[i] != pb[i])
            return false;
    }
    return true;
}
} // namespace

CChoice::CChoice(bool invalid) : m_invalid(invalid) {}

CChoice::CChoice(const _bstr_t& caption) : m_caption(caption) {}

CChoice::CChoice(const _bstr_t& caption, const _bstr_t& tag, int value) : m_value(value), m_caption(caption), m_tag(tag) {}

_bstr_t CChoice::GetCaption() const { return m_caption; }

void CChoice::SetCaption(const _bstr_t& caption) { m_caption = caption; }

_bstr_t CChoice::GetTag() const { return m_tag; }

void CChoice::SetTag(const _bstr_t& tag) { m_tag = tag; }

bool CChoice::IsInvalid() const { return m_invalid; }

int CChoice::GetValue() const { return m_value; }

bool CChoice::operator==(const CChoice& other) const
{
    // Entries with equal texts but values 1 and 2 are equal.
    return SameText(m_tag, other.m_tag) && SameText(m_caption, other.m_caption);
}

bool CChoice::operator!=(const CChoice& other) const { return !(*this == other); }
