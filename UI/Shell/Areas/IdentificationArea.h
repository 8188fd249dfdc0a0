// The identification band of a parameterization control (see
// IIdentificationArea): a modeless child dialog (template 107) with three
// left-aligned text lines between a picture at the left and one at the
// right, on a white background. Pictures are fitted to the band's height
// less 20 pixels, scaled down and never up.
//
// Owned by the control's core, which creates its window as a child of the
// control window and places it with GetHeight. The area owns the bitmaps it
// shows and the background brush.
//
// Lives on: the control's apartment thread (the thread that created its window).
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/WinGdi.h"
#include "UI/Shell/Areas/IIdentificationArea.h"
#include "UI/Shell/Core/IInternalUpdateUI.h"

class CIdentificationArea : public CDialogImpl<CIdentificationArea>,
                            public IInternalUpdateUI,
                            public IIdentificationArea
{
public:
    enum
    {
        IDD = 107
    };
    // The text lines' control ids (first, second, third line).
    static constexpr int IDC_TEXT_LINE1 = 108;
    static constexpr int IDC_TEXT_LINE2 = 110;
    static constexpr int IDC_TEXT_LINE3 = 109;
    // The gap around the pictures and the text, in pixels.
    static constexpr int Margin = 10;

    CIdentificationArea() = default;
    ~CIdentificationArea() override;
    CIdentificationArea(const CIdentificationArea&) = delete;
    CIdentificationArea& operator=(const CIdentificationArea&) = delete;

    // Creates the dialog from template 107 as a child of `parent`; null on failure.
    HWND Create(HWND parent);
    // The dialog template 107 (351 x 43 dialog units, three statics).
    static const DLGTEMPLATEW& DialogTemplate();

    // The window height measured at WM_INITDIALOG (0 before).
    int GetHeight() const { return m_height; }
    // The largest height a picture is shown with (GetHeight() - 20).
    int GetPictureHeight() const { return m_pictureHeight; }
    // The size a `bitmap`-sized picture is shown with in a band of picture height
    // `pictureHeight`: scaled down by height / pictureHeight when it is higher, else unchanged.
    static SIZE FitImageSize(SIZE bitmap, int pictureHeight);

    // The picture statics (for the core's and the tests' reading of the layout).
    HWND GetLeftPicture() const { return m_leftPicture; }
    HWND GetRightPicture() const { return m_rightPicture; }

    // IInternalUpdateUI: the identification area takes nothing from the DTM's notifications.
    void UpdateUI(LONG notificationId, const _bstr_t& text) override;

    // IIdentificationArea
    void SetTextLine1(_bstr_t text) override;
    void SetTextLine2(_bstr_t text) override;
    void SetTextLine3(_bstr_t text) override;
    void SetLeftImage(HBITMAP bitmap) override;
    void SetLeftImageFromResource(UINT resourceId) override;
    void SetLeftImageFromFile(_bstr_t path) override;
    void SetRightImage(HBITMAP bitmap) override;
    void SetRightImageFromResource(UINT resourceId) override;
    void SetRightImageFromFile(_bstr_t path) override;

    BEGIN_MSG_MAP(CIdentificationArea)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnControlColorStatic)
    END_MSG_MAP()

private:
    enum class Side
    {
        Left,
        Right,
    };

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnControlColorStatic(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    void SetTextLine(int controlId, const _bstr_t& text);
    void SetImage(Side side, HBITMAP bitmap);
    void SetImageFromResource(Side side, UINT resourceId);
    void SetImageFromFile(Side side, const _bstr_t& path);
    // Loads a bitmap (from the library's resources or a file) at its own size and, when it
    // must be fitted, a second time at the fitted size.
    HBITMAP LoadFitted(HINSTANCE instance, LPCWSTR name, UINT flags);
    // Makes `bitmap` (owned) the side's bitmap, deleting the one before, shows it and lays out.
    void ReplaceBitmap(Side side, HBITMAP bitmap);
    void Relayout();

    int m_height = 0;
    int m_pictureHeight = 0;
    HBITMAP m_rightBitmap = nullptr;
    HBITMAP m_leftBitmap = nullptr;
    HBRUSH m_backgroundBrush = nullptr;
    COLORREF m_backgroundColor = RGB(255, 255, 255);
    HWND m_leftPicture = nullptr;
    HWND m_rightPicture = nullptr;
};
