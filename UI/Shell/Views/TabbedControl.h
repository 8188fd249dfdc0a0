// The tab control of a tabbed view: a superclass of the common tab control
// that owns the container's pages (each a view with a window of its own, a
// sibling of the tab control), shows the page of the selected tab in its
// display area, and chooses its font by the orientation of its tabs.
//
// Ownership: the pages (deleted with the control, their windows destroyed
// first when they still exist) and the three fonts. The handler is not owned.
// Lives on: the control's user-interface thread.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/ComDef.h"
#include "Platform/CommCtrl.h"
#include "Platform/WinGdi.h"

#include <vector>

class IApplicationView;
class ITabChangedHandler;

class CTabbedControl : public CWindowImpl<CTabbedControl, CWindow,
                                          CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS>>
{
public:
    DECLARE_WND_SUPERCLASS(nullptr, WC_TABCONTROLW)

    explicit CTabbedControl(ITabChangedHandler* handler);
    ~CTabbedControl() override;
    CTabbedControl(const CTabbedControl&) = delete;
    CTabbedControl& operator=(const CTabbedControl&) = delete;

    // Hides and disables the page's window, takes the page over, appends its
    // tab and places the page; selects it when asked or when it is the first.
    // The new tab's index, or -1 when the tab could not be inserted.
    int AddPage(const _bstr_t& text, IApplicationView* page, bool select = false, int image = -1,
                LPARAM parameter = 0);
    // Shows the page at `index` (an index out of range, or the current one: nothing).
    void SelectPage(int index);
    IApplicationView* GetPage(int index) const;
    IApplicationView* GetCurrentPage() const;
    int GetPageCount() const;
    // The display area in the control's client coordinates.
    void GetPageRect(RECT& rect);
    void PlaceCurrentPage();
    // The falling font for tabs down the right side, the rising one for tabs
    // down the left side, the normal one otherwise.
    void SetFontForStyle(DWORD style);

    BEGIN_MSG_MAP(CTabbedControl)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_WINDOWPOSCHANGED, OnWindowPosChanged)
        REFLECTED_NOTIFY_CODE_HANDLER(TCN_SELCHANGE, OnSelectionChange)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnWindowPosChanged(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnSelectionChange(int idCtrl, LPNMHDR header, BOOL& bHandled);
    void CreateFonts();

    int m_margin = 3;
    int m_stripSpacing = 5;
    std::vector<IApplicationView*> m_pages; // owned
    int m_currentIndex = -1;
    HWND m_currentPageWindow = nullptr;
    HFONT m_normalFont = nullptr;
    HFONT m_risingFont = nullptr;
    HFONT m_fallingFont = nullptr;
    ITabChangedHandler* m_handler; // not owned
};
