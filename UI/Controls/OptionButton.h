// One radio button of an option control: a superclass of "BUTTON" that knows
// the tag of its choice and tells its control (the owner, not owned) when the
// user checks it. Deleting it destroys its window, also while one of the
// window's messages is being processed.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/ControlWindow.h"

#include "Platform/ComDef.h"

class CFdtOptionControl;

class COptionButton : public CControlWindowOwner
{
public:
    COptionButton() = default;
    virtual ~COptionButton() = default;

    HWND Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style);
    HWND GetWindow() const noexcept { return m_window.Get(); }

    void SetTag(const _bstr_t& tag) { m_tag = tag; }
    _bstr_t GetTag() const { return m_tag; }
    void SetOwner(CFdtOptionControl* owner) { m_owner = owner; }

    BEGIN_MSG_MAP(COptionButton)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    LRESULT OnDestroyMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnClicked(WORD code, WORD id, HWND window, BOOL& bHandled);

    _bstr_t m_tag;
    CFdtOptionControl* m_owner = nullptr;
    CControlWindowHolder<CButtonWindowClass> m_window;
};
