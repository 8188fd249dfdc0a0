// Internal: the tree view's state model (see TreeView.cpp for its behaviour).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

#include <map>
#include <vector>

namespace kr70::controls
{

class TreeView final : public CommonControl
{
public:
    explicit TreeView(HWND hwnd);
    ~TreeView() override;

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;
    std::vector<Kr70TreeItemState> State() const;
    bool ItemPoint(HTREEITEM handle, POINT& point) const;

private:
    struct Item;

    Item* Find(HTREEITEM handle) const;
    std::vector<Item*>& SiblingsOf(Item* parent);
    int Depth(const Item* item) const;
    bool HasChildren(const Item* item) const;
    bool IsShown(const Item* item) const;
    void CollectShown(std::vector<Item*>& out, const std::vector<Item*>& level) const;
    std::vector<Item*> ShownItems() const;
    int LabelLeft(const Item* item) const;

    HTREEITEM Insert(const TVINSERTSTRUCTW& insert);
    void Forget(Item* item);
    bool Delete(HTREEITEM handle);
    bool Select(Item* item, UINT action);
    void FillNotifyItem(const Item* item, TVITEMW& out) const;
    bool Expand(Item* item, UINT code, UINT action);
    HTREEITEM Next(HTREEITEM handle, UINT code) const;
    bool GetItem(TVITEMW& data) const;
    bool SetItem(const TVITEMW& data);
    bool ItemRect(HTREEITEM handle, bool textOnly, RECT& out) const;
    HTREEITEM HitTest(TVHITTESTINFO& info) const;
    HTREEITEM ItemAt(LPARAM lParam, UINT& flags) const;
    void OnKey(WPARAM key);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    static int LabelWidth(const Item* item);
    // Shows the horizontal scroll bar while the widest shown row is wider
    // than the client area, and keeps the scroll position within it.
    void UpdateScrollBar();
    void OnHScroll(WPARAM wParam);
    void DumpItems(Kr70ControlDump& dump, const std::vector<Item*>& level, int depth) const;
    void CollectState(std::vector<Kr70TreeItemState>& out, const std::vector<Item*>& level, int depth) const;

    std::map<UINT_PTR, std::unique_ptr<Item>> m_items; // by handle, ascending in creation order
    std::vector<Item*> m_roots;
    Item* m_selected = nullptr;
    UINT_PTR m_nextHandle = 0;
    HIMAGELIST m_normalImages = nullptr;
    HIMAGELIST m_stateImages = nullptr;
    int m_scrollX = 0; // the horizontal scroll bar's position: how far the rows are moved left
};

} // namespace kr70::controls
