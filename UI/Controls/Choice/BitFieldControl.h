// What the two bit-field controls (CFdtBitEnumeratedControl: one check box
// per bit mask; CFdtBitEnumControl: one check box per bit number) share: the
// row of label, state icon and a column of check boxes, the value as the
// boxes show it, the validator, the update from the control data and the
// bit-enum-set event of a click. The derived classes say how many boxes
// there are, which mask each stands for and how a box is made.
//
// A handler of the event may delete the control (the edit model rebuilding
// the view): nothing of it is touched after the dispatch when that happened.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtControlBase.h"
#include "UI/Controls/Validators/OwnedValidator.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class IValidator;

class CBitFieldControl : public CFdtControlBase, public CLifeTracked
{
public:
    ~CBitFieldControl() override;

    // IFdtControl
    void Create() override;
    void Destroy() override; // nothing: the boxes go with the control, the rest with the view
    void SetLabel(const _bstr_t& text) override;
    void Update(IXMLDOMNodePtr element) override;
    // The boxes are enabled while the control is (IsEnabled) and its value is available.
    void UpdateEnabledState() override;

    // ILayoutItem: label, state icon and the last check box.
    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;

    // EnableWindow on every check box.
    void EnableCheckBoxes(bool enable);
    // Takes ownership (null allowed); the validator held before is deleted.
    void SetValidator(IValidator* validator);
    bool Validate();
    void RefreshChecks();
    void UpdateStateIcon();

    ULONG GetValue() const { return m_value; }
    HWND GetLabelWindow() const noexcept { return m_label; }
    HWND GetIconWindow() const noexcept { return m_icon; }
    _bstr_t GetValidationMessage() const { return m_validator.GetMessage(); }

    // Vertical space between two check boxes.
    static constexpr int GapBetweenBoxes = 10;

protected:
    CBitFieldControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips,
                     bool readsRefreshing);

    // A click on a box standing for `mask`.
    void OnMaskClicked(ULONG mask, bool checked);

    virtual int GetEntryCount() const = 0;
    virtual HWND GetCheckBoxWindow(int index) const = 0;
    // Whether box `index` shows checked for the value.
    virtual bool IsChecked(int index, ULONG value) const = 0;
    // Makes box `index` (a child of `parent` at `rect` with `style`).
    virtual void CreateCheckBox(int index, HWND parent, const RECT& rect, DWORD style) = 0;
    virtual void DestroyCheckBoxes() = 0;

private:
    HWND LastCheckBox() const;

    HWND m_label = nullptr;
    HWND m_icon = nullptr;
    ULONG m_value = 0;
    bool m_eventsBlocked = false;
    COwnedValidator m_validator;
    int m_gapBetweenBoxes = GapBetweenBoxes;
    bool m_readsRefreshing;
};
