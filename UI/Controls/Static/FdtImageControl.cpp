/*
 * Loads a bitmap from a file or from module resources and shows it in a static child window. The
 * path, resource and size setters only store what Create reads, so they have to come first. The
 * bitmap belongs to this object and is deleted on replacement or in the destructor, while Destroy
 * lets go of the window alone. A button release arrives through the message map in OnLButtonUp and
 * leaves as an Action event for the controller.
 */
#include "UI/Controls/Static/FdtImageControl.h"

#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/IUIController.h"

#include "Platform/AtlModule.h"

namespace
{
// The control library's own module (the program's when no module object
// exists, as in tests).
HINSTANCE LibraryInstance()
{
    CAtlModule* module = Kr70ThisModule();
    return module != nullptr ? module->GetModuleInstance() : nullptr;
}
} // namespace

CFdtImageControl::CFdtImageControl(int controlId, IApplicationView* hostView, IUIController* controller)
    : CFdtControlBase(controlId, hostView, controller, false)
{
}

CFdtImageControl::~CFdtImageControl()
{
    // The picture window is let go before the bitmap it was given is deleted.
    m_image.Destroy();
    if (m_bitmap != nullptr)
        ::DeleteObject(m_bitmap);
}

void CFdtImageControl::SetImagePath(const _bstr_t& path)
{
    m_imagePath = path;
    // The flag starts as true, so Create turns to the resource id only after an empty path has
    // been set here.
    m_loadFromFile = path.length() > 0;
}

void CFdtImageControl::SetResourceId(ULONG resourceId) { m_resourceId = static_cast<WORD>(resourceId & 0xFFFF); }

void CFdtImageControl::SetImageSize(SIZE size)
{
    m_size = size;
    // One zero side is enough: for 32 by 0, Create asks for 0 by 0 and reads the real dimensions
    // back into m_size.
    m_naturalSize = size.cx == 0 || size.cy == 0;
}

void CFdtImageControl::SetActionId(LONG actionId) { m_actionId = actionId; }

bool CFdtImageControl::IsImageLoaded() const { return m_bitmap != nullptr; }

void CFdtImageControl::Create()
{
    UINT flags = LR_CREATEDIBSECTION;
    if (m_loadFromFile)
        flags |= LR_LOADFROMFILE;
    if (m_naturalSize)
        flags |= LR_DEFAULTSIZE;
    const int cx = m_naturalSize ? 0 : m_size.cx;
    const int cy = m_naturalSize ? 0 : m_size.cy;
    HANDLE image = nullptr;
    if (m_loadFromFile)
        image = ::LoadImageW(nullptr, static_cast<const WCHAR*>(m_imagePath), IMAGE_BITMAP, cx, cy, flags);
    else
        image = ::LoadImageW(LibraryInstance(), MAKEINTRESOURCEW(m_resourceId), IMAGE_BITMAP, cx, cy, flags);
    // On failure a bitmap loaded earlier and the stored size stay as they were.
    if (image == nullptr)
        return;

    if (m_bitmap != nullptr)
        ::DeleteObject(m_bitmap);
    m_bitmap = static_cast<HBITMAP>(image);
    if (m_naturalSize)
    {
        BITMAP info{};
        ::GetObjectW(m_bitmap, sizeof(info), &info);
        m_size = SIZE{info.bmWidth, info.bmHeight};
    }
    // The rectangle can be empty because a SS_BITMAP static sizes itself to the image it receives.
    // SS_NOTIFY is needed for clicks: without it the static is transparent to the mouse and
    // WM_LBUTTONUP never reaches the map.
    HWND window = m_image.Create(this, GetHostWindow(), RECT{0, 0, 0, 0}, u"",
                                 WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP, 0);
    if (window != nullptr)
        ::SendMessageW(window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bitmap));
}

void CFdtImageControl::Destroy()
{
    m_image.Destroy();
}

void CFdtImageControl::SetLabel(const _bstr_t& label) { CFdtControlBase::SetWindowText(m_image.Get(), label); }

_bstr_t CFdtImageControl::GetControlType() { return _bstr_t(u"FdtImageControl"); }

void CFdtImageControl::UpdateEnabledState()
{
    if (HWND window = m_image.Get())
        ::EnableWindow(window, IsEnabled() ? TRUE : FALSE);
}

SIZE CFdtImageControl::GetSize() { return GetWindowsSize({m_image.Get()}); }

POINT CFdtImageControl::GetPosition() { return GetWindowsPosition({m_image.Get()}); }

void CFdtImageControl::MoveTo(int x, int y) { MoveWindowsTo({m_image.Get()}, x, y); }

LRESULT CFdtImageControl::OnLButtonUp(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& handled)
{
    if (m_controller == nullptr || m_actionId == -1)
    {
        // Marked as not handled, the message goes on to the window's default processing.
        handled = FALSE;
        return 0;
    }
    // Nothing of the control is touched after the dispatch (whose handler may delete it). An
    // exception stops at the picture's window, which logs it.
    CActionEventImpl event(m_actionId);
    // The event is a local object, so a handler may use it only during this call.
    m_controller->DispatchEvent(&event);
    return 0;
}
