// The toolbar of a parameterization control (see IToolbarArea): a
// superclass of the toolbar control. Buttons show only an image; the text
// given with a button is kept in the toolbar's string pool and serves as its
// tooltip. The control window reflects the toolbar's WM_COMMAND back to it
// (a click becomes an action event for the UI controller) and answers the
// tooltip's TTN_GETDISPINFOW through GetToolTipText.
//
// Owned by the control's core, which creates its window (Create), sets the
// event sink and the text resource and places it with GetHeight. The area
// owns its image list.
//
// Lives on: the control's apartment thread (the thread that created its window).
#pragma once

#include "Platform/AtlCtrls.h"
#include "Platform/AtlWin.h"
#include "Platform/CommCtrl.h"
#include "UI/Shell/Core/IInternalUpdateUI.h"
#include "UI/Shell/Areas/IToolbarArea.h"
#include "UI/Shell/Areas/IWindowVisibility.h"

class ITextResource;
class IUIController;

class CToolbarArea : public CWindowImpl<CToolbarArea, CToolBarCtrl>,
                     public IInternalUpdateUI,
                     public IToolbarArea,
                     public IWindowVisibility
{
public:
    DECLARE_WND_SUPERCLASS(nullptr, TOOLBARCLASSNAMEW)

    // The window style: child, visible, clipping, with tooltips (0x56000100).
    static constexpr DWORD WindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_TOOLTIPS;
    // Button pictures are 16 x 15 pixels.
    static constexpr int ImageWidth = 16;
    static constexpr int ImageHeight = 15;
    // The UI text shown as the tooltip of a disabled button.
    static constexpr LONG DisabledButtonTextId = 27;
    // The string pool's buffer for one button text: at most 253 characters, so that the
    // text and the list's two terminating zeros always fit.
    static constexpr int TextBufferSize = 255;
    static constexpr int MaxTextLength = TextBufferSize - 2;

    CToolbarArea() = default;
    ~CToolbarArea() override;
    CToolbarArea(const CToolbarArea&) = delete;
    CToolbarArea& operator=(const CToolbarArea&) = delete;

    // Creates the toolbar as a child of `parent` (control id 0) with its image list; null on failure.
    HWND Create(HWND parent);
    // The window height measured at creation (0 before).
    int GetHeight() const { return m_height; }
    // Not owned; receives the action events of clicks.
    void SetEventSink(IUIController* sink) { m_eventSink = sink; }
    // Not owned; gives the disabled-button tooltip. Set before the first tooltip is asked for.
    void SetTextResource(ITextResource* textResource) { m_textResource = textResource; }

    // IInternalUpdateUI: the toolbar takes nothing from the DTM's notifications.
    void UpdateUI(LONG notificationId, const _bstr_t& text) override;

    // IToolbarArea
    void AddIconButton(int id, HICON icon, int kind, _bstr_t text) override;
    void AddResourceButton(int id, UINT bitmapResourceId, int kind, _bstr_t text) override;
    void AddFileButton(int id, _bstr_t path, int kind, _bstr_t text) override;
    void RemoveButton(int id) override;
    void EnableButton(int id, bool enable) override;
    void AddSeparator() override;
    bool GetToolTipText(int id, NMTTDISPINFOW* info) override;

    // IWindowVisibility (the flag only; the controller shows and hides the window)
    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() override { return m_visible; }

    BEGIN_MSG_MAP(CToolbarArea)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        REFLECTED_COMMAND_CODE_HANDLER(0, OnCommand)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnCommand(WORD code, WORD id, HWND control, BOOL& handled);

    // Adds a button with image `image` (nothing for a negative index) and `text` as its tooltip.
    void AddButton(int id, int image, int kind, const _bstr_t& text);
    // Appends a loaded bitmap (deleted afterwards: the image list keeps its own copy) and adds the button.
    void AddBitmapButton(int id, HBITMAP bitmap, int kind, const _bstr_t& text);

    bool m_visible = true;
    int m_height = 0;
    IUIController* m_eventSink = nullptr;
    CImageList m_images;
    ITextResource* m_textResource = nullptr;
};
