// The bits of a bit enumeration control, in check-box order. Adding copies a
// bit without its check box; an index out of range gives a shared placeholder
// (bit number -1, empty label); copying a list into another empties the
// target first and copies the bits without check boxes.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/BitItem.h"

#include <memory>
#include <vector>

class CBitItemList
{
public:
    CBitItemList() = default;
    CBitItemList(const CBitItemList& other);
    CBitItemList& operator=(const CBitItemList& other);
    ~CBitItemList();

    void Add(const CBitItem& item);
    const CBitItem& GetAt(int index) const;
    int GetCount() const;
    void Clear();
    // Replaces the check box of bit `index`; an index out of range deletes the given box.
    void SetCheckBox(int index, CCheckBoxButton* checkBox);
    CCheckBoxButton* GetCheckBox(int index) const;

private:
    std::vector<std::unique_ptr<CBitItem>> m_items;
};
