// What the online and the offline edit model do alike: the branding of the
// identification area, the toolbar with its navigation-tree and print
// buttons, the layout of the whole user interface with its first view, the
// views asked for by the navigation and the print request. Each model sets
// its UI kind (kUiKindOnline, kUiKindOffline) and its print kind, the id of
// its own function (kFunctionOnlineParameterize, kFunctionOfflineParameterize),
// before Start.
//
// Lives on: the control's apartment thread. Without IParameterAccess no
// layout is asked for; without IDTMBaseServices nothing is asked of the DTM.
#pragma once

#include "Contracts/UiKinds.h"
#include "UI/Shell/Core/EditModelBase.h"
#include "UI/Shell/Core/ViewCache.h"

#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"

class CEditModelCommon : public CEditModelBase, private IViewCacheHost
{
public:
    // Ids of the toolbar's buttons, and the control library's own print icon.
    static constexpr int NavigationTreeButtonId = 10;
    static constexpr int PrintButtonId = 11;
    static constexpr UINT PrintIconId = 202;

    CEditModelCommon(long uiKind, long printKind) : m_uiKind(uiKind), m_printKind(printKind) {}

    // The layout of the view asked for (IParameterAccess::_GetViewLayoutDescription).
    bool OnViewRequest(CViewRequestEvent& event) override;

    // Hands the DTM the print request of this model's kind.
    void OnPrintRequest();

    // View ids, most recent activation first (see ViewCache.h).
    const std::deque<LONG>& GetViewHistory() const { return m_viewCache.History(); }
    // True when fewer than 5 percent of a handle quota remain, or the history
    // is long; a quota that cannot be read, or reads 0, counts as not low.
    bool IsHandleQuotaLow() const { return m_viewCache.IsHandleQuotaLow(); }

protected:
    // The DTM's item as text; empty when it fails or has none.
    _bstr_t ItemText(const OLECHAR* name);
    // The text of a key through the text resource; empty without one.
    _bstr_t Text(const OLECHAR* key);
    void ShowBranding();
    void SetUpToolbar();
    // Asks for IParameterAccess (null when the DTM lacks it).
    void BindParameterAccess();
    // The whole user interface's layout to the controller; a failing DTM call raises its COM error.
    // Answers the parsed layout (null when there is none or it does not parse).
    IXMLDOMDocument2Ptr LoadWholeLayout();
    // Expands the tree, shows it and the toolbar, and shows the first root entry's view.
    void ShowFirstView();
    // Notes a view's activation in the view cache, which prunes the
    // controller's views when window handles run short.
    void NoteViewActivated(LONG viewId);

    long m_uiKind;
    long m_printKind;
    bool m_reloadSuppressed = false;
    IParameterAccessPtr m_parameterAccess;

private:
    // IViewCacheHost: the controller's shown view and its removal.
    LONG ShownViewId() override;
    void RemoveCachedView(LONG viewId) override;

    CViewCache m_viewCache;
};
