/*
 * Builds and serves a toolbar whose buttons show a picture and keep their text as a tooltip. The
 * icon, resource and file variants each turn their source into an index in the image list and end
 * in AddButton, which puts the text in the toolbar's string pool and stores the pool index with
 * the button; GetToolTipText later follows that index back. A click arrives as a reflected
 * WM_COMMAND and leaves as an action event to the sink. Create must come first, because the add
 * methods do nothing without a window.
 */
#include "UI/Shell/Areas/ToolbarArea.h"

#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/ITextResource.h"
#include "UI/Contracts/IUIController.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The size of the button record as the toolbar is told (that of the 32-bit layout).
constexpr WPARAM ButtonStructSize = 20;
// The longest text read back from the string pool.
constexpr int MaxPoolText = 510;
// The tooltip record's text field holds this many characters and the terminator.
constexpr std::size_t TipTextCapacity = std::size(NMTTDISPINFOW{}.szText);

HINSTANCE LibraryInstance()
{
    CAtlModule* module = Kr70ThisModule();
    return module != nullptr ? module->GetModuleInstance() : nullptr;
}

// Clears the tooltip record's text field and copies at most 79 characters of `text` into it.
void FillTipText(NMTTDISPINFOW* info, const WCHAR* text, std::size_t length)
{
    std::fill(std::begin(info->szText), std::end(info->szText), u'\0');
    std::copy_n(text, std::min(length, TipTextCapacity - 1), info->szText);
}
} // namespace

CToolbarArea::~CToolbarArea()
{
    // The window goes first because the toolbar draws from the image list without owning it.
    if (IsWindow())
        DestroyWindow();
    m_images.Destroy();
}

HWND CToolbarArea::Create(HWND parent)
{
    if (CWindowImpl::Create(parent, nullptr, nullptr, WindowStyle, 0, nullptr) == nullptr)
        return nullptr;
    SendMessage(TB_BUTTONSTRUCTSIZE, ButtonStructSize);
    RECT rect{};
    GetWindowRect(&rect);
    m_height = rect.bottom - rect.top;
    if (m_images.IsNull())
        m_images.Create(ImageWidth, ImageHeight, ILC_COLOR32 | ILC_MASK, 4, 4);
    SetImageList(m_images);
    return m_hWnd;
}

void CToolbarArea::UpdateUI(LONG /*notificationId*/, const _bstr_t& /*text*/)
{
}

LRESULT CToolbarArea::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0; // the core places the toolbar; it does not size itself
}

LRESULT CToolbarArea::OnCommand(WORD, WORD id, HWND, BOOL&)
{
    if (m_eventSink == nullptr)
        return 0;
    CActionEventImpl event(static_cast<LONG>(id));
    // 2 is sent for a button without a check state, or for an id the toolbar does not know. For a
    // check button, 0 means the toolbar reports it checked and 1 unchecked.
    int checkState = 2;
    TBBUTTON button{};
    const int index = CommandToIndex(id);
    if (index >= 0 && GetButton(index, &button) && (button.fsStyle & BTNS_CHECK) != 0)
        checkState = IsButtonChecked(id) ? 0 : 1;
    event.SetCheckState(checkState);
    m_eventSink->DispatchEvent(&event);
    return 0;
}

void CToolbarArea::AddButton(int id, int image, int kind, const _bstr_t& text)
{
    // The image list answers -1 when it cannot add a picture, so a failed picture yields no button
    // at all.
    if (image < 0)
        return;
    // The pool takes a list of strings ended by an empty one: the zero-filled buffer keeps
    // room for both terminators whatever the text's length.
    WCHAR buffer[TextBufferSize] = {};
    if (const WCHAR* chars = static_cast<const WCHAR*>(text))
    {
        const std::size_t length = std::char_traits<WCHAR>::length(chars);
        // A text of 300 characters is cut to 253, which leaves elements 253 and 254 zero as the
        // two terminators.
        std::copy_n(chars, std::min<std::size_t>(length, MaxTextLength), buffer);
    }
    const int stringIndex = AddStrings(buffer);

    TBBUTTON button{};
    button.iBitmap = image;
    button.idCommand = id;
    switch (kind)
    {
    case ToolbarCheckButtonChecked:
        button.fsStyle = BTNS_CHECK;
        button.fsState = TBSTATE_ENABLED | TBSTATE_CHECKED;
        break;
    case ToolbarCheckButtonUnchecked:
        button.fsStyle = BTNS_CHECK;
        button.fsState = TBSTATE_ENABLED;
        break;
    case ToolbarPushButton:
        button.fsStyle = BTNS_BUTTON;
        button.fsState = TBSTATE_ENABLED;
        break;
    // An unknown kind still adds a push button, but a disabled one; EnableButton can enable it
    // later.
    default:
        button.fsStyle = BTNS_BUTTON;
        button.fsState = 0;
        break;
    }
    // The pool index travels in dwData, where GetToolTipText reads it. Putting it in iString would
    // make it the button's label, so that field stays at -1.
    button.dwData = static_cast<DWORD_PTR>(stringIndex);
    button.iString = -1;
    AddButtons(1, &button);
}

void CToolbarArea::AddBitmapButton(int id, HBITMAP bitmap, int kind, const _bstr_t& text)
{
    if (bitmap == nullptr)
        return;
    // Black is the mask colour, so black pixels of the bitmap become transparent. The bitmap
    // belongs to this method and is deleted even when adding fails.
    const int image = m_images.Add(bitmap, RGB(0, 0, 0));
    ::DeleteObject(bitmap);
    AddButton(id, image, kind, text);
}

void CToolbarArea::AddIconButton(int id, HICON icon, int kind, _bstr_t text)
{
    // The image list copies the icon, and the handle is not destroyed here: it stays with the
    // caller.
    if (!IsWindow() || icon == nullptr)
        return;
    AddButton(id, m_images.AddIcon(icon), kind, text);
}

void CToolbarArea::AddResourceButton(int id, UINT bitmapResourceId, int kind, _bstr_t text)
{
    const HINSTANCE instance = LibraryInstance();
    // Both checks come before loading: a null instance would make LoadImageW look for a system
    // image, and AddBitmapButton does not test the window itself.
    if (instance == nullptr || !IsWindow())
        return;
    AddBitmapButton(id,
                    static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(bitmapResourceId), IMAGE_BITMAP,
                                                      ImageWidth, ImageHeight, LR_DEFAULTCOLOR)),
                    kind, text);
}

void CToolbarArea::AddFileButton(int id, _bstr_t path, int kind, _bstr_t text)
{
    const WCHAR* name = static_cast<const WCHAR*>(path);
    if (!IsWindow() || name == nullptr)
        return;
    AddBitmapButton(
        id, static_cast<HBITMAP>(::LoadImageW(nullptr, name, IMAGE_BITMAP, ImageWidth, ImageHeight, LR_LOADFROMFILE)),
        kind, text);
}

void CToolbarArea::RemoveButton(int id)
{
    if (!IsWindow())
        return;
    // Only the button goes. Its picture stays in the image list, because removing it would shift
    // the indices that later buttons use.
    const int index = CommandToIndex(id);
    if (index >= 0)
        DeleteButton(index);
}

void CToolbarArea::EnableButton(int id, bool enable)
{
    // The qualified name is needed: a plain EnableButton would find this class's own method and
    // recurse without end.
    if (IsWindow())
        CToolBarCtrl::EnableButton(id, enable ? TRUE : FALSE);
}

void CToolbarArea::AddSeparator()
{
    if (!IsWindow())
        return;
    TBBUTTON separator{};
    separator.iBitmap = -1;
    separator.fsStyle = BTNS_SEP;
    separator.iString = -1;
    AddButtons(1, &separator);
}

bool CToolbarArea::GetToolTipText(int id, NMTTDISPINFOW* info)
{
    if (info == nullptr || !IsWindow())
        return false;
    if (IsButtonEnabled(id))
    {
        TBBUTTON button{};
        const int index = CommandToIndex(id);
        if (index < 0 || !GetButton(index, &button))
            return false;
        WCHAR text[MaxPoolText + 1] = {};
        const int length = GetString(static_cast<int>(button.dwData), text, MaxPoolText + 1);
        if (length < 0)
            return false;
        // The pool may return up to 253 characters but the tip holds 79, so a 100-character text
        // shows only its first 79.
        FillTipText(info, text, std::char_traits<WCHAR>::length(text));
        return true;
    }
    // A disabled button shows one shared text instead of its own. Without a text resource the tip
    // is empty, yet the answer is still true.
    _bstr_t disabled;
    if (m_textResource != nullptr)
        disabled = m_textResource->GetText(DisabledButtonTextId);
    const WCHAR* chars = static_cast<const WCHAR*>(disabled);
    FillTipText(info, chars != nullptr ? chars : u"", chars != nullptr ? disabled.length() : 0);
    return true;
}
