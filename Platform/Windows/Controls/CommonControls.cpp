// Registration of the common control classes and the controls' part of the
// window-tree dump.
#include "Platform/CommCtrl.h"

#include "Platform/AtlHost.h"
#include "Platform/Windows/Controls/AxHost.h"
#include "Platform/Windows/Controls/Button.h"
#include "Platform/Windows/Controls/ComboBox.h"
#include "Platform/Windows/Controls/DatePicker.h"
#include "Platform/Windows/Controls/IpAddress.h"
#include "Platform/Windows/Controls/ProgressBar.h"
#include "Platform/Windows/Controls/Edit.h"
#include "Platform/Windows/Controls/IpAddress.h"
#include "Platform/Windows/Controls/Static.h"
#include "Platform/Windows/Controls/StatusBar.h"
#include "Platform/Windows/Controls/TabControl.h"
#include "Platform/Windows/Controls/ToolTip.h"
#include "Platform/Windows/Controls/Toolbar.h"
#include "Platform/Windows/Controls/TreeView.h"

#include "Platform/Mutex.h"
#include "Platform/WideText.h"

#include <mutex>
#include <set>

namespace
{

using namespace kr70::controls;

// Ties each control's window class name to its window procedure and model type, and answers
// questions about a control window from that one table. Registration walks the table and gives
// every class the same describer, which asks the window's model for its dump and converts it to
// UTF-8. A class built on top of a control gets that describer when its first window is created.
// Lookups go from window to model through FindControl, so a window with no bound model gives an
// empty or FALSE result.
struct ControlClass
{
    LPCWSTR name;
    WNDPROC proc;
    bool (*serves)(CommonControl* model); // the model is this class's
};

// Goes by the model's run-time type, so the answer does not depend on the class name the window
// carries.
template <class T>
bool Serves(CommonControl* model)
{
    return dynamic_cast<T*>(model) != nullptr;
}

// The table is static, so the returned pointer stays valid after the call; count is set to its
// number of rows.
const ControlClass* Classes(std::size_t& count)
{
    static const ControlClass classes[] = {
        {WC_TREEVIEWW, &ControlWindowProc<TreeView>, &Serves<TreeView>},
        {TOOLBARCLASSNAMEW, &ControlWindowProc<Toolbar>, &Serves<Toolbar>},
        {STATUSCLASSNAMEW, &ControlWindowProc<StatusBar>, &Serves<StatusBar>},
        {TOOLTIPS_CLASSW, &ControlWindowProc<ToolTip>, &Serves<ToolTip>},
        {u"Button", &ControlWindowProc<Button>, &Serves<Button>},
        {u"Static", &ControlWindowProc<Static>, &Serves<Static>},
        {u"Edit", &ControlWindowProc<Edit>, &Serves<Edit>},
        {u"ComboBox", &ControlWindowProc<ComboBox>, &Serves<ComboBox>},
        {PROGRESS_CLASSW, &ControlWindowProc<ProgressBar>, &Serves<ProgressBar>},
        {DATETIMEPICK_CLASSW, &ControlWindowProc<DatePicker>, &Serves<DatePicker>},
        {WC_IPADDRESSW, &ControlWindowProc<IpAddress>, &Serves<IpAddress>},
        {CAxWindowClassName, &ControlWindowProc<AxHost>, &Serves<AxHost>},
        {WC_TABCONTROLW, &ControlWindowProc<TabControl>, &Serves<TabControl>},
        {WC_IPADDRESSW, &ControlWindowProc<IpAddress>, &Serves<IpAddress>},
    };
    count = std::size(classes);
    return classes;
}

// The dump line's part of a control: its words as one item, its lines in UTF-8.
void DescribeControl(HWND hwnd, Kr70WindowDescription& description)
{
    // A window without a model leaves the description as it was.
    Kr70ControlDump dump;
    if (!Kr70DumpCommonControl(hwnd, &dump))
        return;
    if (!dump.words.empty())
        description.words.push_back(WideToUtf8(dump.words));
    for (const std::u16string& line : dump.lines)
        description.lines.push_back(WideToUtf8(line));
}

} // namespace

namespace kr70::controls
{

// A superclass of a control class (a window class of a library that hands
// unhandled messages to the control's procedure) describes its windows as the
// control does: the first control window of each such class installs the
// control describer for it.
void DescribeClassAsControl(HWND hwnd)
{
    // Both objects are created on first use and not deleted, so windows created while the process
    // shuts down can still use them.
    static Threading::CMutex* mutex = new Threading::CMutex();
    static std::set<std::u16string>* done KR70_PT_GUARDED_BY(*mutex) = new std::set<std::u16string>();
    const std::u16string name = Kr70GetClassName(hwnd);
    std::size_t count = 0;
    const ControlClass* classes = Classes(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (name == classes[i].name)
            return; // a system class has its describer
    }
    // The lock stays held until the describer is installed, so another thread that finds the name
    // already in the set knows the installation has been done.
    Threading::CMutexLock lock(*mutex);
    if (!done->insert(name).second)
        return;
    Kr70SetWindowDescriber(name.c_str(), &DescribeControl);
}

} // namespace kr70::controls

void Kr70RegisterCommonControlClasses()
{
    std::size_t count = 0;
    const ControlClass* classes = Classes(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        // Without this style a double click would arrive as two plain button-down messages.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = classes[i].proc;
        wc.lpszClassName = classes[i].name;
        Kr70RegisterSystemClass(&wc, &DescribeControl);
    }
}

// Searches by the model's type, not the window's own class name, so a superclass of the button
// control still gives "Button". The first matching row wins.
std::u16string Kr70GetControlClassName(HWND hwnd)
{
    CommonControl* model = FindControl(hwnd);
    if (model == nullptr)
        return {};
    std::size_t count = 0;
    const ControlClass* classes = Classes(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (classes[i].serves(model))
            return classes[i].name;
    }
    return {};
}

// Checks only the structure's size and registers nothing; the requested class flags are not read,
// and null gives FALSE.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) noexcept
{
    return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

void InitCommonControls() noexcept
{
}

// Clears the dump before the model fills it, so nothing from an earlier call remains; on FALSE the
// caller's dump is untouched. Call it on the window's thread, as it uses the model.
BOOL Kr70DumpCommonControl(HWND hwnd, Kr70ControlDump* dump)
{
    const CommonControl* control = FindControl(hwnd);
    if (control == nullptr || dump == nullptr)
        return FALSE;
    *dump = Kr70ControlDump{};
    control->Dump(*dump);
    return TRUE;
}
