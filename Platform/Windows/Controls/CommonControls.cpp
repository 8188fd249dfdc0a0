// Registration of the common control classes and the controls' part of the
// window-tree dump.
#include "Platform/CommCtrl.h"

#include "Platform/Windows/Controls/StatusBar.h"
#include "Platform/Windows/Controls/ToolTip.h"
#include "Platform/Windows/Controls/Toolbar.h"
#include "Platform/Windows/Controls/TreeView.h"

#include <mutex>

namespace
{

using namespace kr70::controls;

struct ControlClass
{
    LPCWSTR name;
    WNDPROC proc;
};

bool SameName(LPCWSTR a, LPCWSTR b)
{
    for (;; ++a, ++b)
    {
        const auto fold = [](WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c; };
        if (fold(*a) != fold(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

const ControlClass* Classes(std::size_t& count)
{
    static const ControlClass classes[] = {
        {WC_TREEVIEWW, &ControlWindowProc<TreeView>},
        {TOOLBARCLASSNAMEW, &ControlWindowProc<Toolbar>},
        {STATUSCLASSNAMEW, &ControlWindowProc<StatusBar>},
        {TOOLTIPS_CLASSW, &ControlWindowProc<ToolTip>},
    };
    count = std::size(classes);
    return classes;
}

void RegisterAll()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::size_t count = 0;
        const ControlClass* classes = Classes(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = classes[i].proc;
            wc.lpszClassName = classes[i].name;
            ::RegisterClassExW(&wc);
        }
    });
}

} // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) noexcept
{
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    try
    {
        RegisterAll();
        return TRUE;
    }
    catch (...)
    {
        return FALSE;
    }
}

void InitCommonControls() noexcept
{
    const INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
}

BOOL Kr70EnsureCommonControlClass(LPCWSTR className) noexcept
{
    if (className == nullptr || (reinterpret_cast<ULONG_PTR>(className) >> 16) == 0)
        return FALSE;
    std::size_t count = 0;
    const ControlClass* classes = Classes(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (SameName(classes[i].name, className))
        {
            InitCommonControls();
            return TRUE;
        }
    }
    return FALSE;
}

BOOL Kr70DumpCommonControl(HWND hwnd, Kr70ControlDump* dump)
{
    const CommonControl* control = FindControl(hwnd);
    if (control == nullptr || dump == nullptr)
        return FALSE;
    *dump = Kr70ControlDump{};
    control->Dump(*dump);
    return TRUE;
}
