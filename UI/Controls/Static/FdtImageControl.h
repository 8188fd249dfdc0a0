// A bitmap in an application view ("FdtImageControl"): a picture file named
// by the layout element or a bitmap resource of the control library. With an
// action id other than -1 a left-button release on the picture sends an
// Action event (type 4) with that id. No value; nothing changes it after it
// is built.
//
// The picture window is a superclass of "STATIC" whose messages go through
// this class's map. A handler of the Action event may delete the control (the
// edit model rebuilding the view): the window then outlives it until its
// message ends.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtControlBase.h"

#include "Platform/WinGdi.h"

class CFdtImageControl : public CControlWindowOwner, public CFdtControlBase
{
public:
    BEGIN_MSG_MAP(CFdtImageControl)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    CFdtImageControl(int controlId, IApplicationView* hostView, IUIController* controller);
    ~CFdtImageControl() override;

    // Called before Create. A non-empty path loads from that file.
    void SetImagePath(const _bstr_t& path);
    // Only the low 16 bits are used.
    void SetResourceId(ULONG resourceId);
    // Stretches the bitmap to the size when both sides are non-zero.
    void SetImageSize(SIZE size);
    // -1 (also the all-ones value) means no action.
    void SetActionId(LONG actionId);
    bool IsImageLoaded() const;

    // Loads the bitmap; without one no window is created.
    void Create() override;
    void Destroy() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override;
    void UpdateEnabledState() override;

    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;

    // The picture window (null when no picture loaded, and once destroyed).
    HWND GetImageWindow() const noexcept { return m_image.Get(); }

    LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

private:
    _bstr_t m_imagePath;
    bool m_loadFromFile = true;
    WORD m_resourceId = 0;
    SIZE m_size{0, 0};
    bool m_naturalSize = true;
    LONG m_actionId = -1;
    HBITMAP m_bitmap = nullptr;
    CControlWindowHolder<CStaticWindowClass> m_image;
};
