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
// Lives on: built at start-up; layout requests on the frame's thread and the
// DTM worker, serialized by the service's lock.
//
// Failure behaviour: see IUIService.h. A failure while the navigation tree
// is written is logged and the tree as far as it was built is answered; any
// failure while a view is written gives the bare template.
#pragma once

#include "DeviceModel/Parameters/SharedText.h"
#include "DeviceModel/UI/IMenuBuilder.h"
#include "DeviceModel/UI/UIServiceBase.h"

#include <memory>
#include <vector>

class IParameter;

class CMenuBuilder : public CUIServiceBase, public IMenuBuilder
{
public:
    CMenuBuilder(IParameters* parameters, ICommonServices* commonServices, IDTMNotification* core,
                 IAuditService* audit, IMethodLookup* methods);
    ~CMenuBuilder() override;

    // IUIService
    using CUIServiceBase::GetLayoutDescription;
    _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG uiKind) override;
    _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId) override;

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
    CPrimitiveParameter* GetPrimitiveParameter(LONG uiKind, ULONG parameterId) override;
    void AddImageItem(const _bstr_t& imagePath) override;

    // The user-group bits of the user (see above).
    static LONG UserMask(CUserInfo* userInfo);

private:
    struct MenuRoot
    {
        _bstr_t progId{EmptyText()};
        bool hide = false;
        std::unique_ptr<IMenuItem> rootMenu;
    };

    MenuRoot* FindRoot(const _bstr_t& progId);
    IMenuItem& Current();
    void AddEntry(MenuEntry* entry);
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
    IMenuItem* m_pCurrentMenu = nullptr;
    std::vector<std::unique_ptr<MenuRoot>> m_roots;
    LONG m_nextMenuId = 50000;
    LONG m_userMask = 0;
};
