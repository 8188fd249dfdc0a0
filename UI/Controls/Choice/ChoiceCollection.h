// An ordered list of choices with a selection index (-1 = none) and an
// invalid placeholder that stands for any index out of range.
#pragma once

#include "UI/Contracts/Choice.h"

#include "Platform/MsXml.h"

#include <memory>
#include <vector>

class CChoiceCollection
{
public:
    CChoiceCollection();
    CChoiceCollection(const CChoiceCollection& other);
    CChoiceCollection& operator=(const CChoiceCollection& other);
    ~CChoiceCollection();

    // Appends a copy; returns its index.
    int Add(const CChoice& choice);
    // The placeholder for a negative index or one not below the count.
    const CChoice& GetAt(int index) const;
    int GetCount() const;
    // Deletes every choice; the selected index keeps its value.
    void Clear();
    int GetSelectedIndex() const;
    // Stores the index without any check.
    void SetSelectedIndex(int index);
    // Stores the index when it is below the count (a negative one too).
    void SelectIndex(int index);
    // Selects the first choice with the tag; -1 and no change when none has it.
    int SelectByTag(const _bstr_t& tag);
    // As SelectByTag, but no match clears the selection.
    int SelectByTagOrClear(const _bstr_t& tag);
    const CChoice& GetSelected() const;

    // Same count and equal choices index by index; the selection is not
    // compared.
    bool operator==(const CChoiceCollection& other) const;
    bool operator!=(const CChoiceCollection& other) const;

    // The choices of every ".//Choice" below the element, in document order
    // (caption and tag from their attributes, value 0); selection -1.
    static CChoiceCollection FromXml(IXMLDOMNodePtr element);

private:
    std::vector<std::unique_ptr<CChoice>> m_choices;
    int m_selectedIndex = -1;
    CChoice m_placeholder{true};
};
