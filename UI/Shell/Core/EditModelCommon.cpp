/*
 * Implements the steps shared by edit models that talk to a DTM and a controller. Texts, items and
 * layouts are fetched from the DTM or the text resource and passed to the controller and its
 * areas. BindParameterAccess has to run before LoadWholeLayout or OnViewRequest can fetch a
 * layout. The object also acts as host of the view cache, which reaches the controller's views
 * through it.
 */
#include "UI/Shell/Core/EditModelCommon.h"

#include "UI/Shell/Areas/IIdentificationArea.h"
#include "UI/Shell/Areas/INavigationArea.h"
#include "UI/Contracts/ITextResource.h"
#include "UI/Shell/Areas/IToolbarArea.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/SharedIcons.h"
#include "UI/Contracts/Events/ViewEvent.h"

#include "Common/GlobalUtilities.h"

#include "Platform/AtlModule.h"
#include "Platform/CommCtrl.h"
#include "Platform/WinResource.h"

namespace
{
// The shared icon of the navigation tree button.
constexpr int NavigationTreeIcon = 20;
} // namespace

_bstr_t CEditModelCommon::ItemText(const OLECHAR* name)
{
    if (m_baseServices == nullptr)
        return _bstr_t(u"");
    _variant_t value;
    // A failed call, VT_EMPTY and VT_NULL all count as no item.
    if (FAILED(m_baseServices->_GetItem(_bstr_t(name), &value)) || value.vt == VT_EMPTY || value.vt == VT_NULL)
        return _bstr_t(u"");
    try
    {
        // The conversion raises _com_error for a variant without a text form, such as an array;
        // the caller then gets empty text too.
        return _bstr_t(value);
    }
    catch (const _com_error&)
    {
        return _bstr_t(u"");
    }
}

_bstr_t CEditModelCommon::Text(const OLECHAR* key)
{
    return m_textResource != nullptr ? m_textResource->GetText(_bstr_t(key)) : _bstr_t(u"");
}

void CEditModelCommon::ShowBranding()
{
    // The items are read before the controller is tested. One the DTM lacks becomes empty text and
    // is still passed to the area.
    const _bstr_t logo = ItemText(u"CompanyLogoPath");
    const _bstr_t image = ItemText(u"DeviceImagePath");
    const _bstr_t category = ItemText(u"DeviceCategory");
    const _bstr_t manufacturer = ItemText(u"Manufacturer");
    if (m_controller == nullptr)
        return;
    if (IIdentificationArea* identification = m_controller->GetIdentificationArea())
    {
        identification->SetRightImageFromFile(logo);
        identification->SetLeftImageFromFile(image);
        identification->SetTextLine2(category);
        identification->SetTextLine3(manufacturer);
    }
}

void CEditModelCommon::SetUpToolbar()
{
    if (m_controller == nullptr)
        return;
    IToolbarArea* toolbar = m_controller->GetToolbarArea();
    if (toolbar == nullptr)
        return;
    // Removing both ids first lets this method run again without adding a second button under the
    // same id.
    toolbar->RemoveButton(NavigationTreeButtonId);
    toolbar->RemoveButton(PrintButtonId);
    toolbar->AddIconButton(NavigationTreeButtonId, CSharedIcons::GetIcon(NavigationTreeIcon),
                           ToolbarCheckButtonChecked, Text(u"TOOLBAR_SHOW_NAV_TREE"));
    HINSTANCE module = Kr70ThisModule() != nullptr ? Kr70ThisModule()->GetModuleInstance() : nullptr;
    HICON printIcon =
        static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(PrintIconId), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    toolbar->AddIconButton(PrintButtonId, printIcon, ToolbarPushButton, Text(u"TOOLBAR_PRINT_UI"));
    // Without LR_SHARED the loaded icon belongs to this method, so it is destroyed once the button
    // is added. The navigation icon comes from CSharedIcons and is left alone.
    if (printIcon != nullptr)
        ::DestroyIcon(printIcon);
}

void CEditModelCommon::BindParameterAccess()
{
    // Cleared first, so that binding again without base services keeps no pointer to an earlier
    // DTM.
    m_parameterAccess = nullptr;
    if (m_baseServices != nullptr)
        m_parameterAccess = IParameterAccessPtr(m_baseServices.GetInterfacePtr());
}

IXMLDOMDocument2Ptr CEditModelCommon::LoadWholeLayout()
{
    if (m_parameterAccess == nullptr || m_controller == nullptr)
        return nullptr;
    BSTR layout = nullptr;
    const HRESULT hr = m_parameterAccess->_GetLayoutDescription(m_progId, m_uiKind, &layout);
    // Takes the BSTR over before the result is tested, so it is freed even when _com_issue_error
    // raises.
    const _bstr_t text(layout, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    // The controller receives the layout only if it parses; otherwise null is returned and
    // LoadLayout is not called.
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(text);
    if (document != nullptr)
        m_controller->LoadLayout(document->Getxml());
    return document;
}

void CEditModelCommon::ShowFirstView()
{
    if (m_controller == nullptr)
        return;
    INavigationArea* navigation = m_controller->GetNavigationArea();
    if (navigation != nullptr)
        navigation->ExpandAll();
    // The tree and the toolbar are shown even without a navigation area; only the choice of the
    // first view needs one.
    m_controller->SetNavigationHidden(false);
    m_controller->HideToolbar(false);
    if (navigation == nullptr)
        return;
    // The view of the navigation tree's first root item. The tree is the
    // main frame's first child: the core creates it before any view.
    HWND mainWindow = m_controller->GetMainWindow();
    HWND tree = mainWindow != nullptr ? ::GetWindow(mainWindow, GW_CHILD) : nullptr;
    // An empty tree has no root item, and then no view is shown.
    HTREEITEM root = tree != nullptr ? reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))
                                     : nullptr;
    if (NavigationEntry* entry = root != nullptr ? navigation->GetEntry(root) : nullptr)
        m_controller->ShowView(entry->viewId);
}

bool CEditModelCommon::OnViewRequest(CViewRequestEvent& event)
{
    if (m_parameterAccess != nullptr && m_controller != nullptr)
    {
        BSTR layout = nullptr;
        const HRESULT hr = m_parameterAccess->_GetViewLayoutDescription(m_progId, m_uiKind, event.GetViewId(), &layout);
        const _bstr_t text(layout, false);
        // Unlike LoadWholeLayout, a failing call raises nothing here, and the text goes to the
        // controller unparsed.
        if (SUCCEEDED(hr))
            m_controller->LoadLayout(text);
    }
    // Set, and the request answered as handled, even when no layout was loaded.
    m_reloadSuppressed = true;
    return true;
}

void CEditModelCommon::OnPrintRequest()
{
    if (m_baseServices == nullptr)
        return;
    _variant_t kind;
    // The type tag is set by hand to match intVal, the member filled next.
    kind.vt = VT_INT;
    kind.intVal = static_cast<int>(m_printKind);
    VARIANT_BOOL done = VARIANT_FALSE;
    m_baseServices->_SetItem(_bstr_t(u"PrintRequest"), kind, &done);
}

void CEditModelCommon::NoteViewActivated(LONG viewId)
{
    // This object is passed as host only while a controller is set, because ShownViewId and
    // RemoveCachedView use m_controller without testing it.
    m_viewCache.NoteActivated(viewId, m_controller != nullptr ? this : nullptr);
}

LONG CEditModelCommon::ShownViewId()
{
    return m_controller->GetCurrentViewId();
}

void CEditModelCommon::RemoveCachedView(LONG viewId)
{
    m_controller->RemoveView(viewId);
}
