// A parameter whose value is one of a list of choices, shown as a column of
// radio buttons (one per choice, made by Create from the choices given
// before). Checking a button raises an option-set event at once. No layout
// element creates it; whoever does gives it its choices first.
//
// A handler of the event may delete the control: nothing of it is touched
// after the dispatch when that happened.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/ChoiceCollection.h"
#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtControlBase.h"
#include "UI/Controls/Choice/OptionButton.h"

#include <memory>
#include <vector>

class CFdtOptionControl : public CFdtControlBase, public CLifeTracked
{
public:
    CFdtOptionControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);
    ~CFdtOptionControl() override;

    // IFdtControl
    void Create() override;
    void Destroy() override; // nothing: the buttons go with the control, the rest with the view
    void SetLabel(const _bstr_t& text) override;
    _bstr_t GetControlType() override;
    void Update(IXMLDOMNodePtr element) override;
    void UpdateEnabledState() override;

    // ILayoutItem: label, state icon and the last button.
    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;

    // Copies the choices; without a selection the first choice is selected.
    void SetChoices(const CChoiceCollection& choices);
    CChoice GetSelectedChoice() const;
    // A button with `tag` became checked.
    void OnOptionClicked(const _bstr_t& tag);
    void RefreshChecks();
    void EnableButtons(bool enable);
    void UpdateStateIcon();

    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    HWND GetButtonWindow(int index) const;
    HWND GetLabelWindow() const noexcept { return m_label; }
    HWND GetIconWindow() const noexcept { return m_icon; }

    static constexpr int GapBetweenButtons = 10;

private:
    HWND LastButton() const;

    HWND m_label = nullptr;
    HWND m_icon = nullptr;
    bool m_eventsBlocked = false;
    CChoiceCollection m_choices;
    std::vector<std::unique_ptr<COptionButton>> m_buttons;
    int m_gapBetweenButtons = GapBetweenButtons;
};
