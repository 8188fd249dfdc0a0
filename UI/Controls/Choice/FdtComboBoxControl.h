// A parameter whose value is one of a fixed list of choices, shown as a drop
// list in a row with label, state icon and unit. A pick of the user raises a
// combo-box-set event at once; the control data of the tag select the
// current choice and may replace the list.
//
// The list window is a superclass of "COMBOBOX" whose messages (and the
// notifications the host view reflects to it) go through this class's map.
// A handler of the event may delete the control: nothing of it is touched
// after the dispatch when that happened.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/ChoiceCollection.h"
#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtRowControl.h"

class CFdtComboBoxControl : public CControlWindowOwner, public CFdtRowControl
{
public:
    CFdtComboBoxControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    // IFdtControl
    void Create() override;
    _bstr_t GetControlType() override;
    void Update(IXMLDOMNodePtr element) override;

    // Copies the choices (with their selected index) and fills the list in their order.
    void SetChoices(const CChoiceCollection& choices);
    void SetUnit(const _bstr_t& text);
    void Show(bool visible);
    bool IsModified() const { return m_modified; }
    void UpdateStateIcon();
    const CChoiceCollection& GetChoices() const { return m_choices; }

    // The list window (null before Create); the factory enables or disables it.
    HWND GetListWindow() const noexcept { return m_list.Get(); }

    BEGIN_MSG_MAP(CFdtComboBoxControl)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
        REFLECTED_COMMAND_CODE_HANDLER(CBN_SELCHANGE, OnSelChange)
        REFLECTED_COMMAND_CODE_HANDLER(CBN_DROPDOWN, OnDropDown)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    // Height of the opened list in selection-field heights.
    static constexpr int VisibleItems = 7;

private:
    HWND RowInput() const override { return m_list.Get(); }
    void DestroyRowInput() override { m_list.Destroy(); }
    LRESULT OnDestroyMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnSelChange(WORD code, WORD id, HWND window, BOOL& bHandled);
    LRESULT OnDropDown(WORD code, WORD id, HWND window, BOOL& bHandled);
    void FillList();

    bool m_eventsBlocked = false;
    CChoiceCollection m_choices;
    int m_visibleItems = VisibleItems;
    CControlWindowHolder<CComboBoxWindowClass> m_list;
};
