// Base of every parameter control: identity (control id, view id, tag), the
// value flags that the DTM sends in the control data (modified, available,
// refreshing, semantic error, enabled), the default geometry of a control row
// (label, state icon, input window, unit) and the state icon logic with its
// tooltips. The control classes fill the window operations.
//
// States and their icons (shared icon ids): 0 normal (34), 1 modified (31),
// 2 error (30), 3 refreshed cyclically (16), 4 not available (29).
//
// Lives on: the control library's user-interface thread. Owned by the hosting
// view, which it does not own; the controller is not owned either and may be
// null.
#pragma once

#include "UI/Controls/Base/IFdtControl.h"
#include "UI/Controls/Base/ILayoutItem.h"

#include "Platform/ComDef.h"
#include "Platform/Messages.h"
#include "Platform/MsXml.h"

#include <initializer_list>
#include <memory>

class CControlData;
class IApplicationView;
class IUIController;
class CUIEventBase;

class CFdtControlBase : public IFdtControl, public ILayoutItem
{
public:
    // State numbers, shared by controls, views and navigation entries.
    enum EState
    {
        StateNormal = 0,
        StateModified = 1,
        StateError = 2,
        StateRefreshing = 3,
        StateNotAvailable = 4,
    };
    // Ids of the state icons in the shared icon set.
    enum EStateIcon
    {
        IconNormal = 34,
        IconModified = 31,
        IconError = 30,
        IconRefreshing = 16,
        IconNotAvailable = 29,
    };

    CFdtControlBase(int controlId, IApplicationView* hostView, IUIController* controller, bool iconTooltips);
    ~CFdtControlBase() override;
    CFdtControlBase(const CFdtControlBase&) = delete;
    CFdtControlBase& operator=(const CFdtControlBase&) = delete;

    // IFdtControl slots the base fills.
    int GetControlId() override;
    _bstr_t GetTag() override;
    void SetViewId(int viewId) override;
    void Update(IXMLDOMNodePtr element) override; // does nothing
    int GetState() override;

    // True when the own enabled flag is set and the controller allows editing
    // (false without a controller).
    virtual bool IsEnabled();
    // Sends STM_SETICON with the icon to the window when it exists.
    virtual void SetIcon(HWND window, HICON icon);

    void SetTag(const _bstr_t& tag);
    void SetSemanticError(const _bstr_t& text);
    void ClearSemanticError();
    bool HasSemanticError() const;
    _bstr_t GetSemanticError() const;
    void SetModified(bool modified);
    void SetAvailable(bool available);
    bool IsAvailable() const;
    void SetDisabledByLayout(bool disabled);
    void SetControlWidth(int width);
    void SetControlHeight(int height);
    // More than one line: the label height becomes the height of "(" in the
    // host view window's default font times the count.
    void SetLabelLines(unsigned int lines);

    // UI text of the state's tooltip (1 → 30, 3 → 29, 4 → 28); empty for other
    // states or without controller or text resource.
    _bstr_t GetStateToolTipText(int state);

    static _bstr_t GetWindowText(HWND window);
    static void SetWindowText(HWND window, const _bstr_t& text);
    // A rectangle of four zeros becomes the window rectangle (screen
    // coordinates); any other grows to the union of both.
    static void UnionWindowRect(RECT& rect, HWND window);
    // Moves the window by (dx, dy), keeping its size, with repaint.
    void OffsetWindow(HWND window, int dx, int dy);

    // Value attributes of a control data element, read from its attributes
    // taken once per update (the attributes of a null element raise
    // _com_error(E_POINTER), as a query on it did).
    void ApplyModified(const CControlData& data);
    void ApplyAvailable(const CControlData& data);
    void ApplyRefreshing(const CControlData& data);
    void ApplySemanticError(const CControlData& data);
    void ApplyLabel(const CControlData& data, HWND labelWindow);
    void ApplyUnit(const CControlData& data, HWND unitWindow);
    void ApplyTooltip(const CControlData& data, HWND window);
    // The enabled flag: set when the element is null or has none, else its text
    // converted (which raises for a text that is no boolean).
    void ApplyEnabled(const CControlData& data);

protected:
    // State evaluation of controls with a state icon: the first matching rule
    // wins (not available, refreshing, failed input validation, semantic
    // error, modified, normal). Sets the icon and its tooltip on the icon
    // window and tells the host view when the state changed.
    void EvaluateState(HWND iconWindow, bool inputInvalid = false, const _bstr_t& validationMessage = _bstr_t());

    // The protocol of a user change: hands the event to the controller (when
    // there is one) and takes an error that comes back as the semantic
    // error. Returns true when the event came back with its error flag set;
    // the caller then evaluates its state again.
    bool DispatchUserChange(CUIEventBase& event);

    // The same for a control that the event's handler may delete (the handler
    // rebuilding the view): `life` expires with the control. ControlDeleted
    // tells the caller to touch nothing of the control any more; Rejected that
    // the error came back (and is the semantic error now); Accepted also when
    // there is no controller to tell.
    enum class EUserChange
    {
        Accepted,
        Rejected,
        ControlDeleted,
    };
    EUserChange DispatchUserChange(CUIEventBase& event, const std::weak_ptr<void>& life);

    // The default geometry of a row of label, state icon and input: the label
    // `labelWidth` wide and 32 high, the icon right after the label, the input
    // 10 pixels after the icon.
    void SetRowGeometry(int labelWidth, int controlWidth, int controlHeight);
    // A unit of the row: `unitWidth` wide and 24 high, 10 pixels after the input.
    void SetUnitGeometry(int unitWidth);
    // Creates the row's label and its state icon (showing the normal state) on
    // `parent`; returns the left edge of the input that follows them.
    int CreateLabelAndIcon(HWND parent, HWND& label, HWND& icon);

    // Placement of controls made of several windows (absent windows count
    // for nothing): the bounding rectangle's size, its top-left corner in the
    // host's client coordinates, and a move of every window by one offset.
    SIZE GetWindowsSize(std::initializer_list<HWND> windows);
    POINT GetWindowsPosition(std::initializer_list<HWND> windows);
    void MoveWindowsTo(std::initializer_list<HWND> windows, int x, int y);

    HWND GetHostWindow() const;

    IApplicationView* m_hostView;
    IUIController* m_controller;
    int m_controlId;
    int m_viewId = 0;
    _bstr_t m_tag;
    bool m_hasSemanticError = false;
    _bstr_t m_semanticError;
    bool m_modified = false;
    bool m_available = true;
    bool m_refreshing = false;
    bool m_enabled = true;
    bool m_disabledByLayout = false;
    int m_labelWidth = 0;
    int m_labelHeight = 0;
    int m_iconGap = 0;
    int m_controlGap = 0;
    int m_controlWidth = 0;
    int m_controlHeight = 0;
    int m_unitGap = 0;
    int m_unitWidth = 0;
    int m_unitHeight = 0;
    unsigned int m_labelLines = 1;
    int m_state = StateNormal;
    bool m_iconTooltips;
};
