// The strip of push buttons below the views: a modeless child dialog (template
// 105, no controls of its own) holding the buttons that the edit models add by
// id, in a left and a right group, with an optional logo (a bitmap file or a
// line of text) at its left end. A click becomes an action event (type 4, the
// button id) dispatched through the UI controller set as event sink.
//
// Geometry (CActionArea::Relayout): buttons are 100 x 28 pixels, vertically
// centred (client height / 2 - 14); the n-th left button at
// left start + n * 110 + 10, where the left start is the logo's width + 13
// (0 without a logo); the r right buttons end 10 pixels from the right edge,
// 110 pixels apart. The logo sits at 10, 10, at most height - 20 pixels tall.
//
// Lives on: the control's apartment thread. The window must be destroyed
// before the object.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/WinGdi.h"
#include "UI/Shell/Areas/IActionArea.h"
#include "UI/Shell/Core/IInternalUpdateUI.h"
#include "UI/Shell/Areas/IWindowVisibility.h"

#include <vector>

class IUIController;

class CActionArea : public CDialogImpl<CActionArea>,
                    public IInternalUpdateUI,
                    public IActionArea,
                    public IWindowVisibility
{
public:
    enum
    {
        IDD = 105
    };

    // The dialog template 105: 249 x 28 dialog units, "MS Shell Dlg" 8 point,
    // child and visible, no controls.
    static const DLGTEMPLATEW& DialogTemplate();

    CActionArea() = default;
    ~CActionArea() override;
    CActionArea(const CActionArea&) = delete;
    CActionArea& operator=(const CActionArea&) = delete;

    // Creates the dialog as a child of `parent` from template 105 of the
    // library's resources (registering the template there when it is missing).
    HWND Create(HWND parent, LPARAM initParam = 0);

    void SetEventSink(IUIController* sink) { m_eventSink = sink; }
    // The window height measured at WM_INITDIALOG (0 before).
    int GetHeight() const { return m_height; }

    // IInternalUpdateUI: the action area takes no notification.
    void UpdateUI(LONG notificationId, const _bstr_t& text) override;

    // IActionArea
    void EnableButton(int id, bool enable) override;
    void EnableAllButtons(bool enable) override;
    bool AddButton(int id, _bstr_t label, int leftAligned) override;
    bool RemoveButton(int id) override;
    bool SetLogoImage(_bstr_t path) override;
    bool SetLogoText(_bstr_t text, LOGFONTW font, COLORREF colour) override;
    void RemoveAllButtons() override;
    bool SetButtonText(_bstr_t label, int id) override;

    // IWindowVisibility: the flag only; the controller shows or hides the window.
    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() override { return m_visible; }

    BEGIN_MSG_MAP(CActionArea)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // Places the logo and the buttons; nothing without a window, a measured
    // height or a button.
    void Relayout();

private:
    struct ActionButton
    {
        HWND window;
        int id;
        int leftAligned; // 1: left group, any other value: right group
    };
    enum LogoMode
    {
        LogoNone = 0,
        LogoText = 1,
        LogoPicture = 2,
    };

    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    ActionButton* FindButton(int id);
    void MeasureTextLogo();
    void InvalidateIfWindow();

    int m_height = 0;
    IUIController* m_eventSink = nullptr;
    std::vector<ActionButton> m_buttons;
    int m_logoHeight = 0;
    _bstr_t m_logoText;
    LOGFONTW m_logoFont{};
    COLORREF m_logoTextColour = 0;
    COLORREF m_transparentColour = 0xFFFFFF;
    HBITMAP m_logoBitmap = nullptr;
    int m_logoMode = LogoNone;
    RECT m_logoRect{0, 0, 0, 0};
    bool m_visible = true;
};
