// What a bit-field control keeps of its entries: the list of entries with
// their check boxes (CCheckBoxList), from which it answers how many boxes
// there are and which window each has, and deletes them (with their
// windows) when the control goes. The derived control says which mask a box
// stands for and how it is made.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/BitFieldControl.h"
#include "UI/Controls/Choice/CheckBoxList.h"

template <class TEntry, class TCheckBox>
class CCheckBoxFieldControl : public CBitFieldControl
{
public:
    using EntryList = CCheckBoxList<TEntry, TCheckBox>;

    ~CCheckBoxFieldControl() override { m_entries.DestroyCheckBoxes(); }

protected:
    using CBitFieldControl::CBitFieldControl;

    int GetEntryCount() const override { return m_entries.GetCount(); }
    HWND GetCheckBoxWindow(int index) const override { return m_entries.GetCheckBoxWindow(index); }
    void DestroyCheckBoxes() override { m_entries.DestroyCheckBoxes(); }

    EntryList m_entries;
};
