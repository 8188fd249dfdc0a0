// Dialogs from in-code templates, the dialog class and its default procedure.
#include "Platform/Windows/WindowSystem.h"

#include "Platform/Gdi/GdiTable.h"
#include "Platform/Mutex.h"
#include "Platform/WinGdi.h"

#include <map>
#include <mutex>
#include <variant>

namespace
{

using namespace kr70::windows;

// Private extra bytes of the dialog class, after the public ones.
constexpr int kFocusControl = 24; // the control that gets the focus when the dialog does
// A zero id can't be told apart from an empty slot, so a control numbered 0 never counts as the
// default button.
constexpr int kDefaultId = 32;    // the default button id (0: none)
constexpr int kDialogFont = 40;   // the font of the template (DS_SETFONT), the system's
constexpr int kDialogExtra = 48;

// Pixels per character cell: 4 horizontal dialog units make kBaseX pixels and 8 vertical units
// make kBaseY. GetDialogBaseUnits reports the same pair, so layout and callers' own arithmetic
// agree.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;

using TemplateKey = std::variant<WORD, std::u16string>;

// Registry of templates by module and by name or integer id. Hold the mutex for lookups and
// insertions alike.
struct Templates
{
    Threading::CMutex mutex;
    std::map<std::pair<HINSTANCE, TemplateKey>, DLGTEMPLATEW> table KR70_GUARDED_BY(mutex);
};

Templates& TheTemplates()
{
    // Left alive at exit, so template pointers handed out by Kr70FindDialogTemplate still work
    // during static destruction.
    static Templates* templates = new Templates(); // never destroyed
    return *templates;
}

TemplateKey KeyOf(LPCWSTR name)
{
    // An integer resource carries its id in the pointer value itself and must not be dereferenced;
    // a real name is copied into the key.
    if (IS_INTRESOURCE(name))
        return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    return std::u16string(name);
}

// Multiplies before dividing to keep the fraction until the end, then truncates: 7 units give 42 /
// 4 = 10 pixels.
int ToPixelsX(int dlu)
{
    return dlu * kBaseX / 4;
}
// Same scheme as ToPixelsX with 8 units to the cell: 14 units give 182 / 8 = 22 pixels.
int ToPixelsY(int dlu)
{
    return dlu * kBaseY / 8;
}

// Messages for which the dialog procedure's return value is the result itself, such as a brush or
// an index. For the others it only says whether the message was handled, and the result travels in
// DWLP_MSGRESULT.
bool ReturnsItself(UINT message)
{
    switch (message)
    {
    case WM_INITDIALOG:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

void FocusControl(HWND dialog, HWND control)
{
    if (control == nullptr)
        return;
    // Stored before SetFocus, because focus changes send messages at once and handlers may already
    // read this slot.
    SetWindowLongPtrW(dialog, kFocusControl, reinterpret_cast<LONG_PTR>(control));
    SetFocus(control);
}

LRESULT DefaultDialogHandling(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case DM_GETDEFID: {
        const LONG_PTR id = GetWindowLongPtrW(dialog, kDefaultId);
        // The id goes in the low word and the DC_HASDEFID mark in the high word. A plain 0 means
        // no default button, which PressDefault in Navigation.cpp turns into IDOK.
        return id != 0 ? MAKELRESULT(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        SetWindowLongPtrW(dialog, kDefaultId, static_cast<LONG_PTR>(wParam & 0xFFFF));
        return TRUE;
    case WM_CLOSE:
        // Closing is turned into a Cancel command. Nothing is destroyed here; ending the dialog is
        // left to whoever handles the command.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_GETDLGCODE:
        return 0;
    case WM_GETFONT:
        return GetWindowLongPtrW(dialog, kDialogFont);
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS: {
        HWND control = reinterpret_cast<HWND>(GetWindowLongPtrW(dialog, kFocusControl));
        // The remembered control may have been destroyed or moved to another parent since, so it
        // is checked before use and the first tab stop takes its place.
        if (control == nullptr || !IsWindow(control) || !IsChild(dialog, control))
            control = GetNextDlgTabItem(dialog, nullptr, FALSE);
        FocusControl(dialog, control);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        HWND control = nullptr;
        // The low word of lParam decides what wParam means: nonzero makes it the handle of the
        // control to focus, zero makes it a direction, where nonzero wParam goes backwards.
        if (LOWORD(lParam) != 0)
            control = reinterpret_cast<HWND>(wParam);
        else
            control = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0 ? TRUE : FALSE);
        FocusControl(dialog, control);
        return 0;
    }
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

} // namespace

void Kr70RegisterDialogClass()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &DefDlgProcW;
    // Must reach past the last private slot: kDialogFont at 40 plus 8 bytes gives 48.
    wc.cbWndExtra = kDialogExtra;
    wc.lpszClassName = u"#32770";
    Kr70RegisterSystemClass(&wc, nullptr);
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until CreateDialogIndirectParamW has stored the procedure, so messages sent during
    // window creation go straight to the default handling.
    const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    if (proc != nullptr)
    {
        // Cleared first, so a procedure that answers TRUE without setting a result yields 0 and
        // not the value left by an earlier message.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        INT_PTR answer = 0;
        try
        {
            answer = proc(dialog, message, wParam, lParam);
        }
        catch (...)
        {
            // The exception stops here and does not unwind through the message dispatch; the
            // message then counts as handled with result 0.
            Kr70WindowLog("an exception left a dialog procedure (message " + std::to_string(message) + ")");
            return 0;
        }
        if (answer != 0)
            return ReturnsItself(message) ? answer : GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
        // The procedure may have destroyed the dialog while declining the message; there is no
        // window left for default handling.
        if (!IsWindow(dialog))
            return 0;
    }
    return DefaultDialogHandling(dialog, message, wParam, lParam);
}

// Builds the window, stores the procedure, sets the font, creates the items, sends WM_INITDIALOG,
// then places the focus and shows the dialog. Sent messages can run code that destroys the dialog,
// hence the repeated IsWindow checks, which return null.
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM init)
{
    if (dialogTemplate == nullptr)
        return nullptr;
    const DLGTEMPLATEW& t = *dialogTemplate;
    // DS_CONTROL marks a dialog meant to sit inside another one; the extended style lets tab
    // navigation enter it.
    const DWORD exStyle = t.exStyle | ((t.style & DS_CONTROL) != 0 ? WS_EX_CONTROLPARENT : 0);
    // Visibility is held back until the end, so the dialog first appears with its items created
    // and WM_INITDIALOG done.
    const DWORD style = t.style & ~WS_VISIBLE;
    HWND dialog = CreateWindowExW(exStyle, WC_DIALOG, t.title.c_str(), style, ToPixelsX(t.x), ToPixelsY(t.y),
                                  ToPixelsX(t.cx), ToPixelsY(t.cy), parent, nullptr, instance, nullptr);
    if (dialog == nullptr)
        return nullptr;
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    HFONT font = nullptr;
    if ((t.style & DS_SETFONT) != 0 && !t.fontName.empty())
    {
        // Points at 96 pixels an inch, rounded: 8 points give a character height of 11.
        LOGFONTW description{};
        // The negative sign asks for character height instead of cell height. Adding 36, half of
        // 72, does the rounding: 11 points give 1092 / 72 = 15.
        description.lfHeight = -((static_cast<LONG>(t.pointSize) * 96 + 36) / 72);
        description.lfWeight = FW_NORMAL;
        // copy writes no terminator; the zeroed structure supplies it, as at most LF_FACESIZE - 1
        // characters are written.
        t.fontName.copy(description.lfFaceName, LF_FACESIZE - 1);
        {
            // The inner block releases the table's mutex before WM_SETFONT is sent, so no window
            // procedure runs with it held.
            kr70::gdi::GdiTable& table = kr70::gdi::GdiTable::Instance();
            Threading::CMutexLock lock(table.mutex);
            font = table.SharedFont(description);
        }
        SetWindowLongPtrW(dialog, kDialogFont, reinterpret_cast<LONG_PTR>(font));
        if (font != nullptr)
            SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (!IsWindow(dialog))
            return nullptr;
    }
    for (const DLGITEMTEMPLATEW& item : t.items)
    {
        HWND control = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), item.text.c_str(),
                                       item.style | WS_CHILD, ToPixelsX(item.x), ToPixelsY(item.y), ToPixelsX(item.cx),
                                       ToPixelsY(item.cy), dialog,
                                       reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), instance, nullptr);
        if (control == nullptr)
        {
            Kr70WindowLog("a dialog item could not be created (id " + std::to_string(item.id) + ")");
            // One failed item fails the whole dialog; destroying it takes the controls already
            // created along.
            DestroyWindow(dialog);
            return nullptr;
        }
        if (font != nullptr)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const bool button = Kr70GetClassName(control) == u"BUTTON" || Kr70GetClassName(control) == u"Button";
        // The low four bits of a button's style hold its type, so they are compared as a value and
        // not tested as a flag. With several default buttons the last one wins.
        if (button && (item.style & 0x0F) == BS_DEFPUSHBUTTON)
            SetWindowLongPtrW(dialog, kDefaultId, item.id);
    }
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    const LRESULT focus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init);
    if (!IsWindow(dialog))
        return nullptr;
    // A nonzero answer to WM_INITDIALOG asks for the default focus; zero means the procedure has
    // dealt with the focus itself.
    if (focus != 0 && first != nullptr)
    {
        SetWindowLongPtrW(dialog, kFocusControl, reinterpret_cast<LONG_PTR>(first));
        // A child dialog only remembers its first control and leaves the keyboard focus where it
        // is.
        if ((GetWindowLongPtrW(dialog, GWL_STYLE) & WS_CHILD) == 0)
            SetFocus(first);
    }
    if ((t.style & WS_VISIBLE) != 0)
        ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

BOOL Kr70AddDialogTemplate(HINSTANCE instance, LPCWSTR templateName, const DLGTEMPLATEW* dialogTemplate)
{
    if (dialogTemplate == nullptr || templateName == nullptr)
        return FALSE;
    try
    {
        Templates& templates = TheTemplates();
        Threading::CMutexLock lock(templates.mutex);
        // Registering the same module and name again replaces the earlier template.
        templates.table[{instance, KeyOf(templateName)}] = *dialogTemplate;
        return TRUE;
    }
    catch (...)
    {
        return FALSE;
    }
}

const DLGTEMPLATEW* Kr70FindDialogTemplate(HINSTANCE instance, LPCWSTR templateName) noexcept
{
    if (templateName == nullptr)
        return nullptr;
    try
    {
        // Building the key can allocate; a failure gives null, the same answer as for an unknown
        // name.
        Templates& templates = TheTemplates();
        Threading::CMutexLock lock(templates.mutex);
        const auto found = templates.table.find({instance, KeyOf(templateName)});
        // Entries are never removed, so the template stays where it is.
        return found != templates.table.end() ? &found->second : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM init)
{
    const DLGTEMPLATEW* found = Kr70FindDialogTemplate(instance, templateName);
    if (found == nullptr)
    {
        Kr70WindowLog("no dialog template of that name in the module");
        return nullptr;
    }
    return CreateDialogIndirectParamW(instance, found, parent, proc, init);
}

// The dialog is ignored because all dialogs share one pair of base units, whatever their font.
// Edges are converted separately, so a width can differ from a converted width: 1 to 2 becomes 1
// to 3, though one unit alone gives 1.
BOOL MapDialogRect(HWND, LPRECT rect) noexcept
{
    if (rect == nullptr)
        return FALSE;
    rect->left = ToPixelsX(rect->left);
    rect->right = ToPixelsX(rect->right);
    rect->top = ToPixelsY(rect->top);
    rect->bottom = ToPixelsY(rect->bottom);
    return TRUE;
}

LONG GetDialogBaseUnits() noexcept
{
    return MAKELONG(kBaseX, kBaseY);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
        return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control reads as 0, the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}
