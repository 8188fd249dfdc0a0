/*
 * Shows a date parameter in a system date picker and sends the user's changes to the controller.
 * Update writes the control data into the picker and reads the date back as the committed one; a
 * change notification then compares the picker with it and sets m_changed. Close-up, Enter and
 * focus loss test that flag and go through ConfirmChange, which sends only a date that validates.
 * The event's handler may delete the control, so the code after a dispatch first asks a life token
 * taken before it.
 */
#include "UI/Controls/Edit/FdtDatePickerControl.h"

#include "UI/Controls/Base/BlockEvents.h"
#include "UI/Controls/Base/ControlRow.h"
#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Validators/IValidator.h"
#include "UI/Controls/Validators/ValidatorFactory.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/SharedIcons.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Platform/OleAuto.h"
#include "Platform/WideText.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{

constexpr DWORD PickerStyle = 0x52810000; // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | WS_TABSTOP, short date


// Leaves out the time of day, which ParseDate fills with the current time and which would make
// equal dates differ.
bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

} // namespace

CFdtDatePickerControl::CFdtDatePickerControl(int controlId, IApplicationView* view, IUIController* controller,
                                             bool iconTooltips)
    : CFdtRowControl(controlId, view, controller, iconTooltips)
{
    SetRowGeometry(160, 150, 28);
}

void CFdtDatePickerControl::Create()
{
    using namespace ControlRow;
    HWND parent = GetHostWindow();
    const int pickerX = CreateLabelAndIcon(parent, m_label, m_icon);
    HWND picker = m_picker.Create(this, parent, RECT{pickerX, 0, pickerX + m_controlWidth, m_controlHeight}, u"",
                                  PickerStyle, ClientEdge);
    SetDefaultFont(picker);
    if (picker != nullptr)
        ::ShowWindow(picker, SW_SHOW);
}

_bstr_t CFdtDatePickerControl::GetControlType()
{
    return _bstr_t(u"FdtDatePickerControl");
}

void CFdtDatePickerControl::Update(IXMLDOMNodePtr element)
{
    // While m_updating is set, CommitValue and OnCloseUp send nothing, so a date coming from the
    // DTM does not go back as a user change.
    CBlockEvents block(m_updating);
    // Replaced first, because UpdateStateIcon below already validates against the new rules.
    SetValidator(CValidatorFactory::GetInstance().CreateControlValidator(element, m_controller));
    const CControlData data(element);
    // A missing attribute counts as available; only an explicit "0" makes the control unavailable.
    SetAvailable(!(data.Carries(u"available") && data.Equals(u"available", u"0")));
    HWND picker = m_picker.Get();
    // Without a value attribute the picker keeps the date it shows.
    if (data.Carries(u"value") && picker != nullptr)
    {
        SYSTEMTIME date = ParseDate(data.Read(u"value"));
        ::SendMessageW(picker, DTM_SETSYSTEMTIME, static_cast<WPARAM>(GDT_VALID), reinterpret_cast<LPARAM>(&date));
    }
    if (data.Carries(u"semanticError"))
        SetSemanticError(data.Read(u"semanticError"));
    else
        ClearSemanticError();
    ApplyEnabled(data);
    UpdateEnabledState();
    ApplyTooltip(data, picker);
    ApplyLabel(data, m_label);
    SetModified(data.Carries(u"modified") && data.Equals(u"modified", u"1"));
    UpdateStateIcon();
    // Read back from the picker instead of taken from the text, so later changes are compared with
    // the date really shown.
    m_hasCommittedDate = GetPickerDate(m_committedDate);
    m_changed = false;
}

void CFdtDatePickerControl::UpdateEnabledState()
{
    HWND picker = m_picker.Get();
    if (picker == nullptr)
        return;
    // A layout that disables the control wins over the enabled flag and the controller's editing
    // permission.
    if (m_disabledByLayout)
        ::EnableWindow(picker, FALSE);
    else
        ::EnableWindow(picker, m_enabled && m_controller != nullptr && m_controller->IsEditingAllowed() ? TRUE : FALSE);
}

SYSTEMTIME CFdtDatePickerControl::ParseDate(const _bstr_t& text)
{
    SYSTEMTIME date{};
    ::GetSystemTime(&date);
    const WCHAR* raw = static_cast<const WCHAR*>(text);
    int year = 0;
    int month = 0;
    int day = 0;
    // "2024-03-05T10:00" reads three numbers and gives 5 March 2024; "2024-03" reads only two, so
    // today's date stays whole instead of being partly overwritten.
    if (swscanf(raw != nullptr ? raw : u"", u"%04d-%02d-%02d", &year, &month, &day) == 3)
    {
        date.wYear = static_cast<WORD>(year);
        date.wMonth = static_cast<WORD>(month);
        date.wDay = static_cast<WORD>(day);
    }
    return date;
}

_bstr_t CFdtDatePickerControl::FormatDate(const SYSTEMTIME& date)
{
    char text[32];
    // 2024, 3, 5 gives "2024-03-05". WORD fields have at most five digits, so the longest text is
    // 17 characters and fits the buffer.
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", static_cast<int>(date.wYear), static_cast<int>(date.wMonth),
                  static_cast<int>(date.wDay));
    const std::string ascii(text);
    return _bstr_t(std::u16string(ascii.begin(), ascii.end()).c_str());
}

void CFdtDatePickerControl::SetValidator(IValidator* validator)
{
    m_validator.Set(validator);
}

bool CFdtDatePickerControl::Validate()
{
    // Without a validator every date counts as valid.
    if (!m_validator.IsSet())
        return true;
    SYSTEMTIME date{};
    GetPickerDate(date);
    return m_validator.Validate(_variant_t(FormatDate(date)));
}

void CFdtDatePickerControl::CommitValue()
{
    if (m_controller == nullptr || m_updating)
        return;
    SYSTEMTIME date{};
    GetPickerDate(date);
    const _bstr_t text = FormatDate(date);
    const bool valid = Validate();
    CGenericSetEventImpl event(m_viewId, m_controlId, m_tag, text, valid);
    // After the dispatch, members are touched only in the Rejected case; any other result returns
    // at once, because the control may be gone.
    if (DispatchUserChange(event, LifeToken()) == EUserChange::Rejected)
        UpdateStateIcon();
}

void CFdtDatePickerControl::UpdateStateIcon()
{
    const bool valid = Validate();
    EvaluateState(m_icon, !valid, m_validator.GetMessage());
}

bool CFdtDatePickerControl::GetPickerDate(SYSTEMTIME& date)
{
    HWND picker = m_picker.Get();
    return picker != nullptr &&
           ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date)) == GDT_VALID;
}

bool CFdtDatePickerControl::ConfirmChange()
{
    HWND picker = m_picker.Get();
    if (picker == nullptr || !::IsWindowEnabled(picker))
    {
        // Changed before the picker was disabled (user level, the DTM's enabled flag): the
        // change is dropped, never sent; the next control data show the device's date again.
        m_changed = false;
        return true;
    }
    // Taken before the commit and held as a local, so it can still be asked after a handler has
    // deleted this object.
    const std::weak_ptr<void> alive = LifeToken();
    UpdateStateIcon();
    // An invalid date only changes the state icon; m_changed stays set, so the next Enter or focus
    // loss tries again.
    if (Validate())
        CommitValue();
    return !alive.expired();
}

LRESULT CFdtDatePickerControl::OnDateTimeChange(int, LPNMHDR header, BOOL&)
{
    const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(header);
    // Going back to the committed day clears the flag, so nothing is sent; with no committed date,
    // every change counts.
    m_changed = !m_hasCommittedDate || !SameDay(change->st, m_committedDate);
    return 0;
}

LRESULT CFdtDatePickerControl::OnCloseUp(int, LPNMHDR, BOOL&)
{
    // Enter that closes the calendar confirms the date here; its release is the same keystroke.
    m_closedByEnter = (::GetKeyState(VK_RETURN) & 0x8000) != 0;
    if (!m_updating && m_changed)
        ConfirmChange();
    return 0;
}

// Enter in an open calendar arrives twice, first as the close-up and then as this key release. The
// flag set by OnCloseUp absorbs the release, and a later Enter confirms normally.
LRESULT CFdtDatePickerControl::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (wParam != VK_RETURN)
        return 0;
    if (m_closedByEnter)
    {
        m_closedByEnter = false; // already sent when the calendar closed
        return 0;
    }
    if (m_changed)
        ConfirmChange();
    return 0;
}

LRESULT CFdtDatePickerControl::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // On this path bHandled stays TRUE, so the message goes no further to a window that is being
    // destroyed.
    if (m_changed && !ConfirmChange())
        return 0; // the control went with the event's handler: its window is being destroyed
    // The picker still needs its own focus handling, so the message is passed on.
    bHandled = FALSE;
    return 0;
}
