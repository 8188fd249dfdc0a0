// The host window of a COM object: made by class id or ProgID from its window
// text when the window is created, released when it is destroyed.
#include "Platform/Windows/Controls/AxHost.h"

#include "Platform/AtlHost.h"
#include "Platform/OleAuto.h"
#include "Platform/WideText.h"
#include "Platform/WinInspect.h"

#include <cstdio>

namespace kr70::controls
{

AxHost::AxHost(HWND hwnd) : CommonControl(hwnd) {}

AxHost::~AxHost()
{
    ReleaseControl();
}

void AxHost::CreateControl()
{
    // The window text is read once, at creation, so later text changes do not alter the held
    // object. An empty text is no error: m_control stays null, and GetControl then answers E_FAIL.
    const std::u16string name = Kr70GetWindowText(Window());
    if (name.empty())
        return;
    CLSID clsid{};
    HRESULT hr = CLSIDFromString(name.c_str(), &clsid);
    IUnknown* control = nullptr;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&control));
    // A name that does not resolve and an object that cannot be created both end here, since hr
    // carries whichever call failed last.
    if (FAILED(hr) || control == nullptr)
    {
        char code[16];
        // The cast gives %X the unsigned value it needs; E_FAIL prints as 0x80004005, ten
        // characters plus the terminator.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        Kr70WindowLog("AtlAxWin: the object " + WideToUtf8(name) + " could not be created: " + code);
        return;
    }
    // The reference from CoCreateInstance is taken over without another AddRef; ReleaseControl
    // gives it back.
    m_control = control;
    m_clsid = clsid;
}

void AxHost::ReleaseControl()
{
    if (IUnknown* control = m_control)
    {
        // Cleared before Release, so a nested call finds nothing to release, and the destructor's
        // call after WM_DESTROY does nothing.
        m_control = nullptr;
        control->Release();
    }
}

HRESULT AxHost::GetControl(IUnknown** control) const
{
    if (m_control == nullptr)
        return E_FAIL;
    // This reference belongs to the caller, who must release it; the host keeps its own.
    m_control->AddRef();
    *control = m_control;
    return S_OK;
}

LRESULT AxHost::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
        CreateControl();
        // Zero lets window creation go on even when no object could be made.
        return 0;
    case WM_DESTROY:
        ReleaseControl();
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void AxHost::Dump(Kr70ControlDump& dump) const
{
    if (m_control == nullptr)
    {
        dump.words = u"control=none";
        return;
    }
    OLECHAR text[40] = {};
    // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
    StringFromGUID2(m_clsid, text, 40);
    dump.words = u"control=" + std::u16string(text);
}

} // namespace kr70::controls

BOOL AtlAxWinInit() noexcept
{
    return TRUE;
}

HRESULT AtlAxGetControl(HWND hWnd, IUnknown** ppUnkControl)
{
    using namespace kr70::controls;
    if (ppUnkControl == nullptr)
        return E_POINTER;
    *ppUnkControl = nullptr;
    if (!IsWindow(hWnd))
        return E_FAIL;
    // Checked before the lookup because FindControlOf gives a plain pointer, and the model lives
    // on the window's thread.
    if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId())
        return RPC_E_WRONG_THREAD;
    const AxHost* host = FindControlOf<AxHost>(hWnd);
    return host != nullptr ? host->GetControl(ppUnkControl) : E_FAIL;
}
