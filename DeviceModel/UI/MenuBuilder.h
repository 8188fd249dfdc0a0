// CMenuBuilder: the UI service whose layouts are generated from the menu
// trees of the device description (IMenuBuilder.h builds them).
//
// Whole-control layout: the navigation tree, one "Entry" per menu that is
// visible and whose user groups share a bit with the user's mask (observer
// 1, operator 2, maintenance 4, planning engineer 8, plus 16 for OEM service
// and 32 for administrator); a hidden menu hides its branch. One-view
// layout: the "GenericView" of the menu with the view id, one control
// element per visible entry, or the device picture for a menu without
// entries. A view is only generated for a user who may see the menu and
// every menu above it; otherwise the answer is the bare template.
//
// Trees: the builder builds trees of its own through IMenuBuilder, or reads
// trees that the device description built once for the process
// (ShareTrees); shared trees are only read: a building operation on them
// first gives the builder a copy of its own (never seen by another builder).
// Either way each menu's name is registered in this device model's name
// lookup.
//
// Lives on: built at start-up; layout requests on the frame's thread and the
// DTM worker, serialized by the service's lock.
//
// Failure behaviour: see IUIService.h. A failure while the navigation tree
// is written is logged and the tree as far as it was built is answered; any
// failure while a view is written gives the bare template.
#pragma once

#include "Common/SharedText.h"
#include "DeviceModel/UI/IMenuBuilder.h"
#include "DeviceModel/UI/ISharedMenuTrees.h"
#include "DeviceModel/UI/MenuTrees.h"
#include "DeviceModel/UI/UIServiceBase.h"

#include <memory>
#include <vector>

class IParameter;

class CMenuBuilder : public CUIServiceBase, public IMenuBuilder, public ISharedMenuTrees
{
public:
    CMenuBuilder(IParameters* parameters, ICommonServices* commonServices, IDTMNotification* core,
                 IAuditService* audit, IMethodLookup* methods);
    ~CMenuBuilder() override;

    // IUIService
    using CUIServiceBase::GetLayoutDescription;
    _bstr_t GetLayoutDescription(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind) override;
    _bstr_t GetLayoutDescription(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId) override;

    // IMenuBuilder
    void CreateRoot(const _bstr_t& progId, bool hide) override;
    void AddParameterItem(ULONG parameterId, bool visible, bool readOnly) override;
    void AddMethodItem(const _bstr_t& methodName, bool visible) override;
    void AddTextItem(const _bstr_t& text, bool visible) override;
    void AddStaticTextItem(const _bstr_t& text, bool visible) override;
    void AddIndexedParameterItem(ULONG parameterId, const std::vector<MenuIndexEntry>& indexEntries, bool visible,
                                 bool readOnly) override;
    void SetItemAttribute(LONG bits) override;
    void AddMenu(const _bstr_t& label, const _bstr_t& name, bool visible) override;
    IMenuItem* EndMenu() override;
    IMenuItem* FindMenu(LONG userMask, const _bstr_t& progId, const _bstr_t& name) override;
    std::unique_ptr<CMenuUpdater> CreateUpdater(LONG uiKind) override;
    IPrimitiveParameter* GetPrimitiveParameter(LONG uiKind, ULONG parameterId) override;
    void AddImageItem(const _bstr_t& imagePath) override;

    // The user-group bits of the user (see above).
    static LONG UserMask(IUserRights* userInfo);

    // Reads the trees from now on and registers the name of each of their
    // menus in the name lookup, in the order they were added. Only before any
    // tree is built or shared (else std::logic_error); null is refused
    // (std::invalid_argument).
    void ShareTrees(std::shared_ptr<const CMenuTrees> trees) override;
    // True once a tree is built or shared.
    bool HasTrees() const override { return m_pTrees != nullptr; }

private:
    using MenuRoot = CMenuTrees::Root;

    const MenuRoot* FindRoot(const _bstr_t& progId) const;
    // The builder's own trees: new ones, or a copy of the shared ones.
    CMenuTrees& OwnTrees();
    void RegisterName(ULONG id, const _bstr_t& name);
    // Preorder from the root menu: the first menu with the id that the mask
    // may see, together with all its ancestors.
    IMenuItem* FindVisibleMenu(IMenuItem* menu, LONG id, LONG userMask);
    void WriteEntry(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr parent, IMenuItem& menu);
    void WriteView(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr applicationArea, IMenuItem& menu);
    // The parameter an indexed entry reaches in the current memory through its
    // index arrays and collections; null when an index names no member.
    IParameter* ResolveIndexedEntry(const MenuEntry& entry);
    void WriteParameterControl(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr view, ULONG parameterId,
                               bool readOnly);

    IVirtualMemory* m_pCurrentMemory;
    // What the builder reads; m_pOwnTrees is the same object while the trees
    // are its own (built here), null while they are shared.
    std::shared_ptr<const CMenuTrees> m_pTrees;
    CMenuTrees* m_pOwnTrees = nullptr;
    LONG m_userMask = 0;
};
