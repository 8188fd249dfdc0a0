// One entry of an enumeration shown as a list: the text the user sees and the
// tag that identifies the entry (the enumeration value as the DTM writes it).
#pragma once

#include "Platform/ComDef.h"

class CChoice
{
public:
    // Empty caption and tag, value 0, the given invalid flag (true only for
    // the placeholder of a collection).
    explicit CChoice(bool invalid);
    explicit CChoice(const _bstr_t& caption);
    CChoice(const _bstr_t& caption, const _bstr_t& tag, int value);
    CChoice(const CChoice& other) = default;
    CChoice& operator=(const CChoice& other) = default;

    _bstr_t GetCaption() const;
    void SetCaption(const _bstr_t& caption);
    _bstr_t GetTag() const;
    void SetTag(const _bstr_t& tag);
    bool IsInvalid() const;
    int GetValue() const;

    // Tag and caption only, exact and case-sensitive; an absent text equals
    // the empty text.
    bool operator==(const CChoice& other) const;
    bool operator!=(const CChoice& other) const;

private:
    int m_value = 0;
    _bstr_t m_caption;
    _bstr_t m_tag;
    bool m_invalid = false;
};
