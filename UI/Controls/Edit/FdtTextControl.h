// A text-valued parameter as one row of four windows: label, state icon, a
// single-line edit and the unit. The user's text goes to the edit model as a
// TextDataSet event when the edit loses the focus or the Enter key is
// released, and only when the user changed it since it was last set and the
// edit still allows editing (a change typed before it turned read-only is
// dropped); the control data of the tag set the value, the flags and the
// validator. A value that arrives while the user's changed text waits to be
// sent (a read's reply, a view reloaded) leaves that text as typed while the
// field still takes input, so that what is sent is what the user sees; a
// field whose view is hidden (the control shows another view on its own)
// loses the focus and what was typed in it, never sent.
// CFdtPackedAsciiControl and CFdtNumericControl derive from it.
//
// The edit window is a superclass of "EDIT" whose messages (and the
// notifications the host view reflects to it) go through this class's message
// map: edit commands, WM_KEYUP, WM_KILLFOCUS, WM_DESTROY and the reflected
// EN_CHANGE. A handler of the event may delete the control (the edit model
// rebuilding the view): nothing of the control is touched after the dispatch
// when that happened.
//
// Lives on: the control's user-interface thread (the host view's thread).
#pragma once

#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtRowControl.h"
#include "UI/Controls/Validators/OwnedValidator.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CControlData;
class IValidator;

class CFdtTextControl : public CControlWindowOwner, public CFdtRowControl
{
public:
    CFdtTextControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    // IFdtControl
    void Create() override;
    _bstr_t GetControlType() override;
    void Update(IXMLDOMNodePtr element) override;
    void UpdateEnabledState() override;

    // ILayoutItem: the bounding rectangle's.
    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;

    virtual void SetUnit(const _bstr_t& text);
    // Takes ownership (null allowed); the validator held before is deleted.
    virtual void SetValidator(IValidator* validator);
    // Union of the screen rectangles of label, unit, edit and icon.
    virtual RECT GetBoundingRect();
    // n < 0: nothing. Else the limit n (0 lifts the edit's limit), and a longer text is cut.
    virtual void SetStringLength(int length);
    virtual void Show(bool visible);
    virtual bool Validate();
    virtual void UpdateState();
    virtual bool IsModified();
    virtual _bstr_t GetValidationMessage();
    virtual void Commit();

    // The edit window (null before Create); the factory sets its read-only state.
    HWND GetEditWindow() const noexcept { return m_edit.Get(); }
    int GetStringLength() const noexcept { return m_stringLength; }

    BEGIN_MSG_MAP(CFdtTextControl)
        COMMAND_RANGE_HANDLER(IdEditClear, IdEditUndo, OnEditCommand)
        MESSAGE_HANDLER(WM_KEYUP, OnKeyUpMessage)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocusMessage)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
        REFLECTED_COMMAND_CODE_HANDLER(EN_CHANGE, OnChangeMessage)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    // The toolkit's edit command ids.
    static constexpr WORD IdEditClear = 0xE120;
    static constexpr WORD IdEditClearAll = 0xE121;
    static constexpr WORD IdEditCopy = 0xE122;
    static constexpr WORD IdEditCut = 0xE123;
    static constexpr WORD IdEditPaste = 0xE125;
    static constexpr WORD IdEditSelectAll = 0xE12A;
    static constexpr WORD IdEditUndo = 0xE12B;

protected:
    virtual void OnKeyUp(UINT key);
    virtual void OnKillFocus();
    virtual void OnChange();

    // The edit text and selection, for the character filters of the derived classes.
    _bstr_t GetEditText();
    void GetEditSelection(DWORD& start, DWORD& end);

    // Update with the element's attributes read once and the validator made
    // from the element (taken over, null allowed).
    void UpdateFrom(const CControlData& data, IValidator* validator);

private:
    HWND RowInput() const override { return m_edit.Get(); }
    void DestroyRowInput() override { m_edit.Destroy(); }
    LRESULT OnEditCommand(WORD code, WORD id, HWND window, BOOL& bHandled);
    LRESULT OnKeyUpMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKillFocusMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnDestroyMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnChangeMessage(WORD code, WORD id, HWND window, BOOL& bHandled);
    // The user changed the text since it was last set and the field takes input.
    bool HoldsTypedText() const;
    // The value as the field's text, not the user's change.
    void ShowValue(const _bstr_t& value);
    // Commit then UpdateState, unless the commit's handler deleted the control; whether it lives.
    bool CommitAndUpdate();

    COwnedValidator m_validator;
    bool m_updating = false;
    int m_stringLength = -1;
    CControlWindowHolder<CEditWindowClass> m_edit;
};
