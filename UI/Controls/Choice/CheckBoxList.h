// The entries of a check-box control (bits of a bit enumeration control,
// named masks of a bit enumerated control), in check-box order, each with the
// check box the control made for it (owned: deleting the check box destroys
// its window). Adding copies an entry without its check box; an index out of
// range gives a shared placeholder (the entry of number -1, no check box);
// copying a list into another empties the target first (destroying the
// target's check boxes) and copies the entries without check boxes.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

template <class TEntry, class TCheckBox>
class CCheckBoxList
{
public:
    CCheckBoxList() = default;
    CCheckBoxList(const CCheckBoxList& other) { *this = other; }
    CCheckBoxList& operator=(const CCheckBoxList& other)
    {
        if (this == &other)
            return *this;
        Clear();
        for (const Entry& entry : other.m_entries)
            Add(entry.entry);
        return *this;
    }
    ~CCheckBoxList() = default;

    void Add(const TEntry& entry) { m_entries.push_back(Entry{TEntry(entry), nullptr}); }
    const TEntry& GetAt(int index) const
    {
        static const TEntry placeholder(-1);
        return Contains(index) ? m_entries[static_cast<std::size_t>(index)].entry : placeholder;
    }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    void Clear() { m_entries.clear(); }
    // Empties the list and adds copies of the entries.
    void Assign(const std::vector<TEntry>& entries)
    {
        Clear();
        for (const TEntry& entry : entries)
            Add(entry);
    }
    // Replaces the check box of entry `index` (the one held before is
    // deleted); an index out of range deletes the given box.
    void SetCheckBox(int index, TCheckBox* checkBox)
    {
        std::unique_ptr<TCheckBox> owned(checkBox);
        if (Contains(index))
            m_entries[static_cast<std::size_t>(index)].checkBox = std::move(owned);
    }
    // Null for an index out of range or an entry without a check box.
    TCheckBox* GetCheckBox(int index) const
    {
        return Contains(index) ? m_entries[static_cast<std::size_t>(index)].checkBox.get() : nullptr;
    }
    HWND GetCheckBoxWindow(int index) const
    {
        const TCheckBox* box = GetCheckBox(index);
        return box != nullptr ? box->GetWindow() : nullptr;
    }
    // Creates the check box of entry `index` with the entry's label, in place
    // of the one held before; the box, still to be told what it stands for.
    TCheckBox* CreateCheckBox(int index, HWND parent, const RECT& rect, DWORD style)
    {
        auto* box = new TCheckBox();
        const _bstr_t label = GetAt(index).GetLabel();
        box->Create(parent, rect, static_cast<const WCHAR*>(label) != nullptr ? static_cast<const WCHAR*>(label) : u"",
                    style);
        SetCheckBox(index, box);
        return box;
    }
    // Deletes every check box (which destroys its window); the entries stay.
    void DestroyCheckBoxes()
    {
        for (Entry& entry : m_entries)
            entry.checkBox = nullptr;
    }

private:
    struct Entry
    {
        TEntry entry;
        std::unique_ptr<TCheckBox> checkBox;
    };

    bool Contains(int index) const { return index >= 0 && index < GetCount(); }

    std::vector<Entry> m_entries;
};
