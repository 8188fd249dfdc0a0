// The entries of a bit enumerated control, in check-box order. Each entry
// owns the check box that the control made for it; adding copies an
// enumerator without its check box; an index out of range gives a shared
// placeholder (value -1, empty texts, no check box). Copying a list into
// another empties the target first (destroying the target's check boxes) and
// copies the entries without check boxes.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/BitEnumCheckBox.h"
#include "UI/Controls/Choice/BitEnumerator.h"

#include <memory>
#include <vector>

class CBitEnumeratorList
{
public:
    CBitEnumeratorList() = default;
    CBitEnumeratorList(const CBitEnumeratorList& other);
    CBitEnumeratorList& operator=(const CBitEnumeratorList& other);
    ~CBitEnumeratorList();

    void Add(const CBitEnumerator& enumerator);
    const CBitEnumerator& GetAt(int index) const;
    int GetCount() const;
    void Clear();
    // Replaces the check box of entry `index` (the one held before is deleted, its window
    // destroyed); an index out of range deletes the given box.
    void SetCheckBox(int index, CBitEnumCheckBox* checkBox);
    // Null for an index not below the count or an entry without a check box.
    CBitEnumCheckBox* GetCheckBox(int index) const;

private:
    struct Entry
    {
        CBitEnumerator enumerator;
        std::unique_ptr<CBitEnumCheckBox> checkBox;
    };
    std::vector<Entry> m_entries;
};
