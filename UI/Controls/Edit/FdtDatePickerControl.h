// A date parameter edited with the system's date picker, in a row with label
// and state icon. The value travels as "YYYY-MM-DD" both ways: ./@value of
// the control data sets the picker (an empty or malformed value shows today's
// date in UTC), and a changed date is sent as a GenericSet event when the
// calendar closes, the Enter key is released or the picker loses the focus,
// while the picker is enabled (a change made before it was disabled is
// dropped).
//
// The picker window is a superclass of "SysDateTimePick32" whose messages
// (and the notifications the host view reflects to it) go through this
// class's map. A handler of the event may delete the control: nothing of it
// is touched after the dispatch when that happened.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtRowControl.h"
#include "UI/Controls/Validators/OwnedValidator.h"

#include "Platform/CommCtrl.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class IValidator;

class CFdtDatePickerControl : public CControlWindowOwner, public CFdtRowControl
{
public:
    CFdtDatePickerControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    // IFdtControl
    void Create() override;
    _bstr_t GetControlType() override;
    void Update(IXMLDOMNodePtr element) override;
    void UpdateEnabledState() override;

    // Today (UTC, the current time of day) with year, month and day from a "%04d-%02d-%02d"
    // text when all three read; characters after the day are ignored.
    static SYSTEMTIME ParseDate(const _bstr_t& text);
    // "%04d-%02d-%02d".
    static _bstr_t FormatDate(const SYSTEMTIME& date);

    // Takes ownership (null allowed); the validator held before is deleted.
    void SetValidator(IValidator* validator);
    bool Validate();
    void CommitValue();
    void UpdateStateIcon();
    bool IsChanged() const { return m_changed; }

    // The picker window (null before Create); the factory enables or disables it.
    HWND GetPickerWindow() const noexcept { return m_picker.Get(); }

    BEGIN_MSG_MAP(CFdtDatePickerControl)
        REFLECTED_NOTIFY_CODE_HANDLER(DTN_DATETIMECHANGE, OnDateTimeChange)
        REFLECTED_NOTIFY_CODE_HANDLER(DTN_CLOSEUP, OnCloseUp)
        MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    HWND RowInput() const override { return m_picker.Get(); }
    void DestroyRowInput() override { m_picker.Destroy(); }
    LRESULT OnDateTimeChange(int id, LPNMHDR header, BOOL& bHandled);
    LRESULT OnCloseUp(int id, LPNMHDR header, BOOL& bHandled);
    LRESULT OnKeyUp(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Close-up, Enter and focus loss: state icon, then the commit of a valid date; whether
    // the control still lives.
    bool ConfirmChange();
    bool GetPickerDate(SYSTEMTIME& date);

    COwnedValidator m_validator;
    bool m_updating = false;
    bool m_changed = false;
    bool m_closedByEnter = false; // the calendar closed on Enter, whose release must not send again
    bool m_hasCommittedDate = false;
    SYSTEMTIME m_committedDate{};
    CControlWindowHolder<CDatePickerWindowClass> m_picker;
};
