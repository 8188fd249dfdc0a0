// The status bar at the bottom of the control: nine panes (ids 500 to 508)
// for the connection state, communication, data source, data-set state,
// modified in device, direct mode, device status, one unused pane and a free
// text. The DTM's status notifications (id 1, the DTMInfo document) set panes
// 0, 3, 1 and 4; the edit models set the others through IStatusArea. Texts
// come from the text resource by UI text id, icons from the shared icons.
//
// Not a window itself: it owns the status bar control, created by Create and
// destroyed with the object (unless its parent took it along before).
//
// Failure behaviour of UpdateUI: a text that is no XML document raises
// _com_error(E_POINTER) before any pane changes; a "modifiedInDevice" text
// other than "0", "1", "true", "false" or "" raises the conversion error after
// the other three attributes are shown. The controller catches per receiver.
//
// Lives on: the control's apartment thread.
#pragma once

#include "Platform/AtlCtrls.h"
#include "UI/Shell/Core/IInternalUpdateUI.h"
#include "UI/Shell/Areas/IStatusArea.h"

class ITextResource;

class CStatusArea : public IInternalUpdateUI, public IStatusArea
{
public:
    static constexpr int FirstPaneId = 500;
    static constexpr int PaneCount = 9;
    static constexpr UINT StatusBarId = 0xE801;

    CStatusArea() = default;
    ~CStatusArea() override;
    CStatusArea(const CStatusArea&) = delete;
    CStatusArea& operator=(const CStatusArea&) = delete;

    // Creates the status bar as a child of `parent` with its nine panes.
    void Create(HWND parent);
    void SetTextResource(ITextResource* textResource) { m_textResource = textResource; }
    // The height of the status bar window (0 without one).
    int GetHeight();
    void MoveWindow(int x, int y, int width, int height, BOOL repaint);
    HWND GetWindow() const { return m_statusBar.m_hWnd; }

    // IInternalUpdateUI: only notification 1 (DTMInfo) is read.
    void UpdateUI(LONG notificationId, const _bstr_t& text) override;

    // IStatusArea
    void SetInfoText(_bstr_t text) override;
    void SetConnectionState(int state) override;
    void SetDataSetState(int state) override;
    void SetDataSource(int source) override;
    void SetDeviceStatus(int status) override;
    void SetCommunicating(bool communicating) override;
    void SetModifiedInDevice(bool modified) override;
    void SetDirectMode(bool directMode) override;

    // 140 for the data-source pane (502), 24 for the others.
    static int GetPaneWidth(int paneId);

private:
    // The text of a UI text id; "" without a text resource.
    _bstr_t GetText(int textId);
    void ClearPane(int paneId);
    // Sets what a table row gives: icon id and text id of -1 mean none; the
    // text goes to the pane text or, with `asTip`, to the pane's tooltip.
    void ShowPane(int paneId, int iconId, int textId, bool asTip);

    CMultiPaneStatusBarCtrl m_statusBar;
    ITextResource* m_textResource = nullptr;
};
