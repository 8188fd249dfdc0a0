/*
 * Runs two opposite flows over one edit window: control data comes in through Update, and the
 * user's text goes out through Commit. The edit's modify flag and read-only style keep them apart:
 * typing sets the flag, ShowValue clears it, and Commit sends nothing without it or while the
 * field is read-only. While control data is applied, m_updating mutes the change notifications
 * this causes, and the state is evaluated once at the end. Dispatching an event may delete the
 * control, so the paths that go on afterwards test a life token first.
 */
#include "UI/Controls/Edit/FdtTextControl.h"

#include "UI/Controls/Base/BlockEvents.h"
#include "UI/Controls/Base/ControlRow.h"
#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Controls/Validators/IValidator.h"
#include "UI/Controls/Validators/ValidatorFactory.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/SharedIcons.h"
#include "UI/Contracts/Events/ValueEvent.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Common/StringUtilities.h"
#include "Platform/WinGdi.h"

#include <memory>

namespace
{

// Without ES_AUTOHSCROLL the edit would accept only as much typed text as fits its width.
constexpr DWORD EditStyle = 0x52010080; // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | ES_AUTOHSCROLL

} // namespace

CFdtTextControl::CFdtTextControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips)
    : CFdtRowControl(controlId, view, controller, iconTooltips)
{
    SetRowGeometry(DefaultLabelWidth, 150, 24);
    SetUnitGeometry(70);
}

void CFdtTextControl::Create()
{
    using namespace ControlRow;
    HWND parent = GetHostWindow();
    const int editX = CreateLabelAndIcon(parent, m_label, m_icon);
    const RECT editRect{editX, 0, editX + m_controlWidth, m_controlHeight};
    HWND edit = m_edit.Create(this, parent, editRect, u"", EditStyle, ClientEdge);
    SetDefaultFont(edit);
    // A length set before the window existed takes effect here; -1 means that none was set.
    if (edit != nullptr && m_stringLength >= 0)
        ::SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(m_stringLength), 0);
    m_unit = CreateStatic(parent, editX + m_controlWidth + m_unitGap, 0, m_unitWidth, m_unitHeight, LabelStyle);
}

_bstr_t CFdtTextControl::GetControlType()
{
    return _bstr_t(u"FdtTextControl");
}

void CFdtTextControl::Update(IXMLDOMNodePtr element)
{
    const CControlData data(element);
    UpdateFrom(data, CValidatorFactory::GetInstance().CreateControlValidator(element, m_controller));
}

void CFdtTextControl::UpdateFrom(const CControlData& data, IValidator* validator)
{
    // Setting the text makes the edit report EN_CHANGE at once; with m_updating held, OnChange
    // ignores it instead of validating a half-applied update.
    CBlockEvents block(m_updating);
    m_refreshing = false;
    SetValidator(validator);
    ApplyAvailable(data);
    // Text the user typed and has not sent yet stays while the field takes
    // input, to be sent by Enter or the focus loss; the value shows when the
    // same data turn the field read-only (below).
    const bool keptTyped = data.Has(u"value") && HoldsTypedText();
    if (data.Has(u"value") && !keptTyped)
        ShowValue(data.Read(u"value"));
    ApplySemanticError(data);
    ApplyUnit(data, m_unit);
    ApplyLabel(data, m_label);
    ApplyTooltip(data, m_edit.Get());
    ApplyRefreshing(data);

    ApplyEnabled(data);
    // Has to come before the second HoldsTypedText below: this call changes the read-only style
    // which that test reads. Example: the user typed 12 and the data brings 15 together with a
    // disabled flag; 12 is kept at first, then the field turns read-only and 15 replaces it.
    UpdateEnabledState();
    if (keptTyped && !HoldsTypedText())
        ShowValue(data.Read(u"value"));

    ApplyModified(data);

    // Follows the value, so that a value longer than the new limit is cut as well.
    if (!data.IsNull() && data.Has(u"stringLength"))
    {
        const _bstr_t length = data.Read(u"stringLength");
        SetStringLength(CConversions::to_long(static_cast<const WCHAR*>(length), 10));
    }

    Show(data.FlagOrTrue(u"visible"));

    // Comes last because it validates the text as it finally stands in the edit, after a kept,
    // replaced or cut value.
    UpdateState();
}

void CFdtTextControl::UpdateEnabledState()
{
    // A field disabled by the layout keeps its read-only state, whatever the control data say.
    if (m_disabledByLayout)
        return;
    // Read-only rather than a disabled window, so the text can still be selected and copied. The
    // message sets or clears ES_READONLY, which HoldsTypedText and Commit look at.
    if (HWND edit = m_edit.Get())
        ::SendMessageW(edit, EM_SETREADONLY, IsEnabled() ? FALSE : TRUE, 0);
}

SIZE CFdtTextControl::GetSize()
{
    const RECT bounds = GetBoundingRect();
    return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
}

POINT CFdtTextControl::GetPosition()
{
    // The bounding rectangle is in screen coordinates; its corner is converted to the host
    // window's client area, the system in which MoveTo takes its target.
    const RECT bounds = GetBoundingRect();
    POINT corner{bounds.left, bounds.top};
    if (HWND host = GetHostWindow())
        ::ScreenToClient(host, &corner);
    return corner;
}

void CFdtTextControl::MoveTo(int x, int y)
{
    // The four windows shift by the same distance, which keeps their arrangement. Example: with
    // the corner at (10, 20), MoveTo(30, 25) moves them by 20 and 5.
    const POINT corner = GetPosition();
    const int dx = x - corner.x;
    const int dy = y - corner.y;
    OffsetWindow(m_label, dx, dy);
    OffsetWindow(m_icon, dx, dy);
    OffsetWindow(m_edit.Get(), dx, dy);
    OffsetWindow(m_unit, dx, dy);
}

void CFdtTextControl::SetUnit(const _bstr_t& text)
{
    SetWindowText(m_unit, text);
}

void CFdtTextControl::SetValidator(IValidator* validator)
{
    m_validator.Set(validator);
}

RECT CFdtTextControl::GetBoundingRect()
{
    RECT bounds{0, 0, 0, 0};
    UnionWindowRect(bounds, m_label);
    UnionWindowRect(bounds, m_unit);
    UnionWindowRect(bounds, m_edit.Get());
    UnionWindowRect(bounds, m_icon);
    return bounds;
}

void CFdtTextControl::SetStringLength(int length)
{
    if (length < 0)
        return;
    m_stringLength = length;
    HWND edit = m_edit.Get();
    if (edit == nullptr)
        return;
    ::SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(length), 0);
    // EM_LIMITTEXT restrains typing but leaves text already in the edit alone, so the cut is made
    // here. Example: "ABCDE" with length 3 becomes "ABC", with the caret after the C.
    const _bstr_t text = GetWindowText(edit);
    if (text.length() > static_cast<unsigned int>(length))
    {
        SetWindowText(edit, CStringUtilities::SubString(text, 0, static_cast<UINT>(length)));
        ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
        ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    }
}

void CFdtTextControl::Show(bool visible)
{
    ControlRow::ShowAll({m_edit.Get(), m_label, m_unit, m_icon}, visible);
}

bool CFdtTextControl::Validate()
{
    // Checks what the edit shows now, typed text included, not the value last received.
    return m_validator.Validate(_variant_t(GetEditText()));
}

void CFdtTextControl::UpdateState()
{
    const bool valid = Validate();
    EvaluateState(m_icon, !valid, m_validator.GetMessage());
}

void CFdtTextControl::ShowValue(const _bstr_t& value)
{
    // The modify flag is cleared after the text is set, so that Commit does not take a value from
    // the control data for the user's input and send it back.
    SetWindowText(m_edit.Get(), value);
    if (HWND edit = m_edit.Get())
        ::SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
}

bool CFdtTextControl::HoldsTypedText() const
{
    HWND edit = m_edit.Get();
    return edit != nullptr && ::SendMessageW(edit, EM_GETMODIFY, 0, 0) == TRUE &&
           (::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) == 0;
}

bool CFdtTextControl::IsModified()
{
    return m_modified;
}

_bstr_t CFdtTextControl::GetValidationMessage()
{
    return m_validator.GetMessage();
}

void CFdtTextControl::Commit()
{
    HWND edit = m_edit.Get();
    if (m_controller == nullptr || m_updating || edit == nullptr || ::SendMessageW(edit, EM_GETMODIFY, 0, 0) != TRUE)
        return;
    if ((::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) != 0)
    {
        // Typed before the field turned read-only (user level, the DTM's enabled flag): the
        // change is dropped, never sent; the next control data show the device's value again.
        ::SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
        return;
    }
    // The text is read and the modify flag cleared before the dispatch. If the event's handler
    // takes the focus away, the nested Commit finds no change and does not send the same text
    // twice.
    const _bstr_t text = GetWindowText(edit);
    ::SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    const bool valid = Validate();
    CTextDataSetEventImpl event(m_viewId, m_controlId, m_tag, text, valid);
    // The handler may have deleted the control, so the life token goes along with the event and
    // members are used again only after a rejection.
    if (DispatchUserChange(event, LifeToken()) == EUserChange::Rejected)
        UpdateState();
}

void CFdtTextControl::OnKeyUp(UINT key)
{
    // Enter leaves the focus in the field; the focus loss that follows later sends nothing more
    // unless the text was changed again.
    if (key == VK_RETURN)
        CommitAndUpdate();
}

// IsWindowVisible is also false when a parent window is hidden, so hiding the host view is enough
// to get here.
void CFdtTextControl::OnKillFocus()
{
    // A field that went out of sight with its view (the control showing
    // another view on its own) did not lose the focus to the user: what was
    // typed is dropped, never sent, and the next value shows again.
    if (HWND edit = m_edit.Get(); edit != nullptr && ::IsWindowVisible(edit) == FALSE)
    {
        ::SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
        return;
    }
    CommitAndUpdate();
}

void CFdtTextControl::OnChange()
{
    if (!m_updating)
        UpdateState();
}

bool CFdtTextControl::CommitAndUpdate()
{
    // Taken before Commit, because afterwards the control may be gone and could not be asked. The
    // local weak pointer can still be tested then; on false the caller must not touch a member.
    const std::weak_ptr<void> alive = LifeToken();
    Commit();
    if (alive.expired())
        return false;
    UpdateState();
    return true;
}

_bstr_t CFdtTextControl::GetEditText()
{
    return GetWindowText(m_edit.Get());
}

void CFdtTextControl::GetEditSelection(DWORD& start, DWORD& end)
{
    // Both stay 0 without an edit window. The positions are zero-based and the end is exclusive:
    // "23" selected in "12345" gives 1 and 3, and equal values mean a bare caret.
    start = end = 0;
    if (HWND edit = m_edit.Get())
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
}

LRESULT CFdtTextControl::OnEditCommand(WORD, WORD id, HWND, BOOL& bHandled)
{
    HWND edit = m_edit.Get();
    UINT message = 0;
    switch (id)
    {
    case IdEditClear: message = WM_CLEAR; break;
    case IdEditCopy: message = WM_COPY; break;
    case IdEditCut: message = WM_CUT; break;
    case IdEditPaste: message = WM_PASTE; break;
    case IdEditUndo: message = WM_UNDO; break;
    case IdEditClearAll:
        // Selecting all and sending WM_CLEAR counts as an edit by the user: it sets the modify
        // flag, so Commit sends the emptied text. Setting an empty window text would not.
        if (edit != nullptr)
        {
            ::SendMessageW(edit, EM_SETSEL, 0, -1);
            ::SendMessageW(edit, WM_CLEAR, 0, 0);
        }
        return 0;
    case IdEditSelectAll:
        if (edit != nullptr)
            ::SendMessageW(edit, EM_SETSEL, 0, -1);
        return 0;
    // The message map passes on the whole id range from IdEditClear to IdEditUndo; ids in between
    // without a case, such as 0xE124, are left to other handlers.
    default: bHandled = FALSE; return 0;
    }
    if (edit != nullptr)
        ::SendMessageW(edit, message, 0, 0);
    return 0;
}

LRESULT CFdtTextControl::OnKeyUpMessage(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    OnKeyUp(static_cast<UINT>(wParam));
    return 0;
}

LRESULT CFdtTextControl::OnKillFocusMessage(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // Held as a local, so that the test after OnKillFocus reads nothing of a control that may be
    // deleted.
    const std::weak_ptr<void> alive = LifeToken();
    OnKillFocus();
    // The edit's own handling follows, unless the control went with the event's handler
    // (its window is then being destroyed).
    bHandled = alive.expired() ? TRUE : FALSE;
    return 0;
}

LRESULT CFdtTextControl::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT CFdtTextControl::OnChangeMessage(WORD, WORD, HWND, BOOL&)
{
    // Arrives by reflection from the host view, for typing as well as for text set by code;
    // OnChange tells the updates apart by m_updating.
    OnChange();
    return 0;
}
