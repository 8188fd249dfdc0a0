// The window of a composite control object: a dialog (template T::IDD of the
// library's resources) created as a child of the container's window, holding
// the control's child windows.
//
// A container reaches the window through the control object's
// IKr70ControlWindow: it asks the object to create its window as a child of
// one of the container's windows, on the container's thread, and destroys
// that window with DestroyWindow when it closes the control. This is the
// whole of the embedding: the document-embedding interfaces of a control
// (in-place activation, sites, verbs, view objects, storage) are not part of
// this platform, and a control object answers E_NOINTERFACE for them.
//
// Lives on: the thread that created the window (the container's UI thread).
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/Unknwn.h"

// The container's entry to a windowed control object.
struct IKr70ControlWindow : IUnknown
{
    // Creates the control's window as a visible child of `parent` placed at
    // `position` (client coordinates of the parent; null: the template's size
    // in dialog base units at the origin). E_POINTER for a null `created`, E_INVALIDARG for a
    // parent that is not a window, E_UNEXPECTED when the window exists
    // already, E_FAIL when it could not be made.
    virtual HRESULT CreateControlWindow(HWND parent, const RECT* position, HWND* created) = 0;
    // The control's window, null before it is created and after it is destroyed.
    virtual HRESULT GetControlWindow(HWND* window) = 0;

protected:
    ~IKr70ControlWindow() = default;
};
KR70_INTERFACE_ID(IKr70ControlWindow, "6E2B7C14-93D5-4F0A-B8E1-5A7C2D9F4B31")

template <class T>
class CComCompositeControl : public CDialogImpl<T>
{
public:
    // Creates the dialog as a control parent child of `hWndParent`, placed at `rcPos`
    // and shown; null when the template is missing or a child cannot be made.
    HWND CreateControlWindow(HWND hWndParent, const RECT& rcPos)
    {
        HWND hWnd = this->Create(hWndParent, 0);
        if (hWnd == nullptr)
            return nullptr;
        const LONG_PTR style = ::GetWindowLongPtrW(hWnd, GWL_STYLE);
        ::SetWindowLongPtrW(hWnd, GWL_STYLE, (style | WS_CHILD) & ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION));
        ::SetWindowLongPtrW(hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        ::SetWindowPos(hWnd, nullptr, rcPos.left, rcPos.top, rcPos.right - rcPos.left, rcPos.bottom - rcPos.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        return hWnd;
    }

    // The composite control's own map, for the control's map to chain to. It handles nothing:
    // focus (to the child that had it last, else the first tab stop), colours and closing are
    // the dialog's default handling.
    BEGIN_MSG_MAP(CComCompositeControl)
    END_MSG_MAP()
};

// IKr70ControlWindow of a control object T that is (or derives from) a
// CComCompositeControl<T>.
template <class T>
class IKr70ControlWindowImpl : public IKr70ControlWindow
{
public:
    HRESULT CreateControlWindow(HWND parent, const RECT* position, HWND* created) override
    {
        if (created == nullptr)
            return E_POINTER;
        *created = nullptr;
        if (parent == nullptr || !::IsWindow(parent))
            return E_INVALIDARG;
        T* self = static_cast<T*>(this);
        if (self->m_hWnd != nullptr)
            return E_UNEXPECTED;
        RECT rect{};
        if (position != nullptr)
        {
            rect = *position;
        }
        else if (const DLGTEMPLATEW* dialog = ::Kr70FindDialogTemplate(T::GetResourceInstance(), MAKEINTRESOURCEW(T::IDD)))
        {
            // The template's size in dialog units, at the default dialog font's base units.
            const LONG units = ::GetDialogBaseUnits();
            rect = RECT{0, 0, dialog->cx * LOWORD(units) / 4, dialog->cy * HIWORD(units) / 8};
        }
        HWND hWnd = self->CComCompositeControl<T>::CreateControlWindow(parent, rect);
        if (hWnd == nullptr)
            return E_FAIL;
        *created = hWnd;
        return S_OK;
    }

    HRESULT GetControlWindow(HWND* window) override
    {
        if (window == nullptr)
            return E_POINTER;
        *window = static_cast<T*>(this)->m_hWnd;
        return S_OK;
    }

protected:
    ~IKr70ControlWindowImpl() = default;
};
