/*
 * Support routines that work on a control map, a controller or a tooltip window handed in by the
 * caller; nothing is kept here between calls. View data given as text is parsed and passed to the
 * document overload of UpdateControls, which indexes the elements by tag and hands each control
 * the one for its tag. HasControlFor applies the same tag rules without a document, so the two
 * must change together. On the tooltip side, the registry's browser version decides the style of a
 * new tooltip, and adding a tool first removes the one registered for the same window.
 */
#include "UI/Shell/Views/ApplicationViewSupport.h"

#include "UI/Controls/Base/IFdtControl.h"
#include "UI/Controls/Base/ILayoutItem.h"
#include "UI/Shell/Layout/ILayoutManager.h"
#include "UI/Shell/Areas/IStatusArea.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Shell/Areas/ToolTipManager.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Common/StringUtilities.h"

#include <string_view>

#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"
#include "Platform/WinReg.h"
#include "Platform/WinUser.h"

#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

namespace ApplicationViewSupport
{
namespace
{
// In pixels. Setting a maximum width is also what lets a tooltip break its text into several
// lines.
constexpr int kMaxTipWidth = 300;

// A tag with an apostrophe cannot stand in a query's quoted literal (it would
// end the literal early), so a control with such a tag is never updated from
// view data, however the data is looked up.
bool CanQueryTag(const _bstr_t& tag)
{
    // A null or empty tag passes, since the loop does not run for it; both are later looked up as
    // the empty key.
    const WCHAR* text = static_cast<const WCHAR*>(tag);
    for (UINT i = 0; text != nullptr && i < tag.length(); ++i)
    {
        if (text[i] == u'\'')
            return false;
    }
    return true;
}
} // namespace

// False means a null control or an id already in the map. The map is then unchanged, the first
// control with that id stays, and this call has not taken over the refused one.
bool AddControl(IFdtControl* control, ControlMap& controls, ILayoutManager* layoutManager, ULONG viewId)
{
    if (control == nullptr)
        return false;
    const int controlId = control->GetControlId();
    if (!controls.emplace(controlId, control).second)
        return false;
    if (layoutManager != nullptr)
    {
        try
        {
            // The object's dynamic type decides the cast: a control that is no layout item reaches
            // AddItem as null.
            layoutManager->AddItem(dynamic_cast<ILayoutItem*>(control));
        }
        catch (...)
        {
            // The control stays in the view even when it cannot be laid out.
        }
    }
    // Set last, so AddItem above runs before the control has been given its view id.
    control->SetViewId(static_cast<int>(viewId));
    return true;
}

void DeleteControls(ControlMap& controls)
{
    // Each entry leaves the map before its control is deleted, so a destructor that leads back to
    // the map finds no dangling pointer. Taking begin() anew each round also keeps the loop valid
    // if the map changes during a delete.
    while (!controls.empty())
    {
        auto first = controls.begin();
        IFdtControl* control = first->second;
        controls.erase(first);
        delete control;
    }
}

void UpdateControls(const _bstr_t& viewData, const ControlMap& controls)
{
    // Text that yields no document ends at the overload's null test and leaves the controls as
    // they were.
    UpdateControls(CGlobalUtilities::LoadXml(viewData), controls);
}

bool HasControlFor(const _bstr_t& tag, const ControlMap& controls)
{
    const WCHAR* wanted = static_cast<const WCHAR*>(tag);
    const std::u16string_view key = wanted != nullptr ? std::u16string_view(wanted, tag.length()) : std::u16string_view();
    for (const auto& [id, control] : controls)
    {
        // This copy must outlive ownKey, which merely points into its characters.
        const _bstr_t own = control->GetTag();
        const WCHAR* text = static_cast<const WCHAR*>(own);
        const std::u16string_view ownKey = text != nullptr ? std::u16string_view(text, own.length()) : std::u16string_view();
        // The keys are compared exactly, so case counts, and a null tag equals an empty one. Asked
        // for a'b with a control tagged a'b, the answer is still false, because UpdateControls
        // would skip that control.
        if (ownKey == key && CanQueryTag(own))
            return true;
    }
    return false;
}

// Works in two steps: all elements are read into byTag, then the controls are served from it.
// Because reading ends before the first update, a COM error while reading leaves every control
// untouched. Controls without a matching element also keep what they show.
void UpdateControls(IXMLDOMDocument2Ptr document, const ControlMap& controls)
{
    if (!document)
        return;
    // Each ControlData element by its tag, the first in document order for a tag, read
    // in one pass over the document (a query per control would walk it once per control).
    std::unordered_map<std::u16string, IXMLDOMElementPtr> byTag;
    try
    {
        IXMLDOMNodeListPtr elements = document->selectNodes(_bstr_t(u"//ControlData"));
        const LONG count = elements != nullptr ? elements->Getlength() : 0;
        for (LONG i = 0; i < count; ++i)
        {
            IXMLDOMElementPtr element = elements->Getitem(i);
            if (element == nullptr)
                continue;
            const _variant_t tag = element->getAttribute(_bstr_t(u"tag"));
            // A missing attribute does not come back as a string, so its element is left out.
            // emplace keeps an existing entry: with elements tagged A, B, A the map holds the
            // first A and B, and two controls tagged A would both receive that first A.
            if (tag.vt == VT_BSTR && tag.bstrVal != nullptr)
                byTag.emplace(std::u16string(tag.bstrVal, SysStringLen(tag.bstrVal)), element);
        }
    }
    catch (const _com_error&)
    {
        return;
    }
    for (const auto& [id, control] : controls)
    {
        const _bstr_t tag = control->GetTag();
        if (!CanQueryTag(tag))
            continue;
        const WCHAR* text = static_cast<const WCHAR*>(tag);
        // A null tag is looked up as the empty string, the same treatment HasControlFor gives it.
        const auto found = byTag.find(text != nullptr ? std::u16string(text, tag.length()) : std::u16string());
        if (found == byTag.end())
            continue;
        // The data is the DTM's: a control that refuses its element (a value
        // it cannot read) keeps what it showed, and the others are updated.
        try
        {
            control->Update(IXMLDOMNodePtr(found->second));
        }
        catch (const std::exception& error)
        {
            Kr70WindowLog("ApplicationView: the control " + std::to_string(id) + " refused its data: " + error.what());
        }
        catch (...)
        {
            Kr70WindowLog("ApplicationView: the control " + std::to_string(id) + " refused its data");
        }
    }
}

// The view's state is the largest state among its controls and never below 0, so an empty map
// gives 0. With states 0, 2, 1 it is 2; when the 2 drops to 0 it becomes 1 and the controller is
// told 1. Without a controller viewState is left alone, so the change is still reported by a later
// call that has one.
void UpdateViewState(IUIController* controller, ULONG viewId, const ControlMap& controls, int& viewState)
{
    if (controller == nullptr)
        return;
    int largest = 0;
    for (const auto& [id, control] : controls)
    {
        const int state = control->GetState();
        if (state > largest)
            largest = state;
    }
    if (largest == viewState)
        return;
    // Stored before the call, so that a nested UpdateViewState with the same control states finds
    // nothing new and does not report again.
    viewState = largest;
    controller->OnViewStateChanged(static_cast<LONG>(viewId), largest);
}

// For view 7 with control 5 tagged B and control 2 tagged A, the root gets id 7 and its Control
// elements come as A, then B. Building through the DOM leaves the escaping of characters such as
// an ampersand in a tag to the XML library. The result is an empty string when no document can be
// made.
_bstr_t GetListOfControls(ULONG viewId, const ControlMap& controls)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(_bstr_t(u"<ListOfControls/>"));
    if (!document)
        return _bstr_t(u"");
    IXMLDOMNodePtr root = document->selectSingleNode(_bstr_t(u"//ListOfControls"));
    CGlobalUtilities::SetOrCreateAttribute(root, _bstr_t(u""), _bstr_t(u"id"), CConversions::to_string(viewId));
    for (const auto& [id, control] : controls)
    {
        IXMLDOMElementPtr element = document->createElement(_bstr_t(u"Control"));
        element->setAttribute(_bstr_t(u"tag"), _variant_t(control->GetTag()));
        root->appendChild(element);
    }
    return document->Getxml();
}

void RefreshEnabledStates(const ControlMap& controls)
{
    for (const auto& [id, control] : controls)
        control->UpdateEnabledState();
}

// From a value such as 9.11 the part before the first dot, 9, is read as a decimal number. An
// empty value and any exception both give 0, which CreateToolTip treats as a version without
// balloon tips.
ULONG GetBrowserMajorVersion()
{
    try
    {
        const _bstr_t version = CGlobalUtilities::ReadRegistryString(
            HKEY_LOCAL_MACHINE, _bstr_t(u"SOFTWARE\\Microsoft\\Internet Explorer"), _bstr_t(u"Version"));
        if (version.length() == 0)
            return 0;
        const _bstr_t major = CStringUtilities::GetBeforeFirstOf(version, _bstr_t(u"."));
        return CConversions::to_ulong(static_cast<const WCHAR*>(major), 10);
    }
    catch (...)
    {
        return 0;
    }
}

HWND CreateToolTip(HWND view)
{
    const DWORD style = GetBrowserMajorVersion() >= 5 ? TTS_BALLOON : 0;
    // A popup has an owner, here `view` or, if that is a child window, its top-level window, and
    // Windows destroys the tooltip along with it. The result is null on failure, which the other
    // tooltip functions here accept.
    HWND toolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, view, nullptr, nullptr, nullptr);
    if (toolTip != nullptr)
        ::SendMessageW(toolTip, TTM_ACTIVATE, TRUE, 0);
    return toolTip;
}

// The tooltip may already be gone with its owner, hence the IsWindow test. Clearing the caller's
// handle makes a second call harmless.
void DestroyToolTip(HWND& toolTip)
{
    if (toolTip != nullptr && ::IsWindow(toolTip))
        ::DestroyWindow(toolTip);
    toolTip = nullptr;
}

void AddTooltip(HWND toolTip, UINT toolRecordSize, HWND window, const _bstr_t& text)
{
    if (!::IsWindow(window) || toolTip == nullptr)
        return;
    // Without this, a second call for the same window would add the tool again instead of
    // replacing its text.
    RemoveTooltip(toolTip, window);
    // lpszText wants a writable, terminated string, so the text is copied with one extra zero:
    // "ab" takes three elements, a null text one.
    std::vector<WCHAR> buffer(static_cast<const WCHAR*>(text) != nullptr ? text.length() + 1 : 1, u'\0');
    for (UINT i = 0; i < text.length(); ++i)
        buffer[i] = static_cast<const WCHAR*>(text)[i];
    TOOLINFOW tool{};
    // The size tells the common controls which layout of the record they are given, so the caller
    // chooses it.
    tool.cbSize = toolRecordSize;
    tool.uFlags = TTF_IDISHWND;
    // The parent and the window handle together identify the tool. RemoveTooltip forms the same
    // pair, so a window given a new parent in between no longer matches its registration.
    tool.hwnd = ::GetParent(window);
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.lpszText = buffer.data();
    ::SendMessageW(toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(toolTip, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
}

// Must run while `window` still exists: a destroyed window fails the first test, and its parent
// could not be asked for either.
void RemoveTooltip(HWND toolTip, HWND window)
{
    if (!::IsWindow(window) || toolTip == nullptr)
        return;
    TOOLINFOW tool{};
    tool.cbSize = KR70_TOOLINFO_LEGACY_SIZE;
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = ::GetParent(window);
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    ::SendMessageW(toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void RegisterToolTip(HWND view, HWND toolTip)
{
    if (toolTip != nullptr)
        CToolTipManager::RegisterToolTip(view, toolTip);
}

void UnregisterToolTip(HWND toolTip)
{
    if (toolTip != nullptr)
        CToolTipManager::UnregisterToolTip(toolTip);
}

void ClearStatusInfo(IUIController* controller)
{
    if (controller == nullptr)
        return;
    if (IStatusArea* status = controller->GetStatusArea())
        status->SetInfoText(_bstr_t(u""));
}

void ShowHelp(IUIController* controller, ULONG viewId, LPARAM helpInfo)
{
    if (controller == nullptr)
        return;
    // WM_HELP passes a HELPINFO pointer in lParam; a null one is sent on as context id 0. The
    // context id is pointer-sized, so a 64-bit build keeps its low 32 bits.
    const auto* info = reinterpret_cast<const HELPINFO*>(helpInfo);
    controller->ShowHelp(static_cast<LONG>(viewId), info != nullptr ? static_cast<ULONG>(info->dwContextId) : 0);
}
} // namespace ApplicationViewSupport
