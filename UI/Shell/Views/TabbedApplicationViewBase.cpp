/*
 * Makes a set of tabbed pages act as one view by passing most operations on to the tab control's
 * current page. A tab change comes in through OnTabChanged, a change of the whole container
 * through Activate or Deactivate, and all three end in SwitchActivePage, which also informs the
 * controller. Create has to come before AddPage, because the dialog's initialization makes the tab
 * control window into which tabs are inserted. RefreshEnabledStates differs in that it reaches the
 * hidden pages too.
 */
#include "UI/Shell/Views/TabbedApplicationViewBase.h"

#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/Events/ViewEvent.h"
#include "UI/Shell/Views/ViewDialogTemplate.h"

#include "Common/GlobalUtilities.h"

// The container is not fully constructed yet; the tab control's constructor just stores the
// pointer and calls nothing through it.
CTabbedApplicationViewBase::CTabbedApplicationViewBase() : m_tabControl(this) {}

CTabbedApplicationViewBase::~CTabbedApplicationViewBase()
{
    // The controller destroys the window first; a container deleted with its
    // window up takes it down before the tab control deletes the pages.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
    m_hWnd = nullptr;
}

const DLGTEMPLATEW& CTabbedApplicationViewBase::GetDialogTemplate()
{
    static const DLGTEMPLATEW dialogTemplate = MakeViewDialogTemplate(WS_CHILD | DS_SETFONT);
    return dialogTemplate;
}

HWND CTabbedApplicationViewBase::Create(HWND parent)
{
    return CreateIndirect(&GetDialogTemplate(), parent);
}

int CTabbedApplicationViewBase::AddPage(const _bstr_t& text, IApplicationView* page)
{
    // No image (-1) and no parameter (0). Despite the false, the first page added becomes the
    // current one; that selection does not pass through OnTabChanged, so the page is not activated
    // by it.
    return m_tabControl.AddPage(text, page, false, -1, 0);
}

void CTabbedApplicationViewBase::SetViewId(ULONG viewId)
{
    m_viewId = viewId;
}

HWND CTabbedApplicationViewBase::BindController(IUIController* controller)
{
    SetController(controller);
    // Null until the container's window has been created.
    return m_tabControl.m_hWnd;
}

// Either page may be null. The old page is deactivated before the new one is activated, and the
// controller hears of it last, when the new page is already active.
void CTabbedApplicationViewBase::SwitchActivePage(IApplicationView* newPage, IApplicationView* oldPage)
{
    if (oldPage != nullptr)
        oldPage->Deactivate();
    if (newPage == nullptr)
        return;
    newPage->Activate();
    if (m_controller == nullptr)
        return;
    // Carries the page's view id, not the container's. The event lives on the stack and is valid
    // only during DispatchEvent.
    CViewActivatedEventImpl event(static_cast<LONG>(newPage->GetViewId()));
    m_controller->DispatchEvent(&event);
}

void CTabbedApplicationViewBase::Activate()
{
    m_active = true;
    SwitchActivePage(m_tabControl.GetCurrentPage(), nullptr);
}

void CTabbedApplicationViewBase::Deactivate()
{
    m_active = false;
    // Without a new page the switch stops after the deactivation, and no event is sent.
    SwitchActivePage(nullptr, m_tabControl.GetCurrentPage());
}

void CTabbedApplicationViewBase::UpdateControls(const _bstr_t& viewData)
{
    if (IApplicationView* page = m_tabControl.GetCurrentPage())
        page->UpdateControls(viewData);
}

bool CTabbedApplicationViewBase::HasControlFor(const _bstr_t& tag)
{
    IApplicationView* page = m_tabControl.GetCurrentPage();
    return page != nullptr && page->HasControlFor(tag);
}

void CTabbedApplicationViewBase::UpdateControlsFromDocument(IXMLDOMDocument2Ptr viewData)
{
    if (IApplicationView* page = m_tabControl.GetCurrentPage())
        page->UpdateControlsFromDocument(viewData);
}

void CTabbedApplicationViewBase::UpdateUI(long id, const _bstr_t& text)
{
    if (IApplicationView* page = m_tabControl.GetCurrentPage())
        page->UpdateUI(id, text);
}

_bstr_t CTabbedApplicationViewBase::GetListOfControls()
{
    if (IApplicationView* page = m_tabControl.GetCurrentPage())
        return page->GetListOfControls();
    return _bstr_t(u"<ListOfControls id=\"") + CGlobalUtilities::ULongToString(m_viewId) + _bstr_t(u"\"/>");
}

void CTabbedApplicationViewBase::RefreshEnabledStates()
{
    // Hidden pages are included because SwitchActivePage makes no such call when one of them is
    // shown later.
    for (int i = 0; i < m_tabControl.GetPageCount(); ++i)
    {
        if (IApplicationView* page = m_tabControl.GetPage(i))
            page->RefreshEnabledStates();
    }
}

void CTabbedApplicationViewBase::OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage)
{
    SwitchActivePage(newPage, oldPage);
}

LRESULT CTabbedApplicationViewBase::OnInitDialog(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                                 BOOL& /*bHandled*/)
{
    // Created without any area; OnSize stretches it over the container.
    RECT empty{0, 0, 0, 0};
    m_tabControl.Create(m_hWnd, &empty, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, nullptr);
    return TRUE;
}

LRESULT CTabbedApplicationViewBase::OnSize(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& /*bHandled*/)
{
    // A size message can arrive before the tab control exists.
    if (m_tabControl.m_hWnd != nullptr && ::IsWindow(m_tabControl.m_hWnd))
    {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        // The new size reaches the page through the tab control's own OnWindowPosChanged, which
        // places the current page.
        m_tabControl.SetWindowPos(nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                                  SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    return 0;
}

LRESULT CTabbedApplicationViewBase::OnEraseBackground(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                                      BOOL& /*bHandled*/)
{
    // Reports the background as erased without painting it: the tab control covers the client
    // area, and erasing beneath it would flicker.
    return TRUE;
}
