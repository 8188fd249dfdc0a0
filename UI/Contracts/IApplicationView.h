// The interface through which the controller, the navigation area, the edit
// model and the parameter controls use one page of the control's right-hand
// pane. Every view of the control libraries implements it (most through
// CApplicationViewBase).
//
// Lives on: the control's user-interface thread; nothing here is locked.
#pragma once

#include "Contracts/UiKinds.h"
#include "Platform/ComDef.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/Messages.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class IUIController;

// Views that the edit models and the method proxy keep under fixed ids; the
// trend views' (PVTrendViewId, CurrentTrendViewId) are those of the DTM's
// menus, with the framework interfaces.
inline constexpr LONG ConsistencyViewId = 99999;
inline constexpr LONG MethodPageViewId = 999999;

class IApplicationView
{
public:
    virtual ~IApplicationView() = default;

    virtual ULONG GetViewId() = 0;
    // The parent window of the view's parameter controls.
    virtual HWND GetWindow() = 0;
    virtual bool IsActive() = 0;
    // Shown: its tooltips see the mouse. A second call does nothing.
    virtual void Activate() = 0;
    // Hidden: tooltips off, the status area's info text cleared.
    virtual void Deactivate() = 0;
    // Hands every control the first "ControlData" element of `viewData` that
    // carries its tag; controls without one keep their values.
    virtual void UpdateControls(const _bstr_t& viewData) = 0;
    // The same from view data already parsed (read, not kept; a view may
    // hand its elements to its controls). Null does nothing.
    virtual void UpdateControlsFromDocument(IXMLDOMDocument2Ptr viewData)
    {
        if (viewData != nullptr)
            UpdateControls(viewData->Getxml());
    }
    // Not owned; kept until replaced.
    virtual void SetController(IUIController* controller) = 0;
    // Tooltip `text` for the control window `window` (replacing an earlier one).
    virtual void AddTooltip(HWND window, const _bstr_t& text) = 0;
    virtual void RemoveTooltip(HWND window) = 0;
    // Recomputes the view state from the controls' states and reports a
    // change to the controller. The argument is not read.
    virtual void UpdateViewState(int unused) = 0;
    // The largest state of the controls: 0 normal, 1 modified, 2 error,
    // 3 refreshed cyclically, 4 not available.
    virtual int GetViewState() = 0;
    // A notification of the DTM (id, text), passed on by the controller.
    virtual void UpdateUI(long id, const _bstr_t& text) = 0;
    // The "ListOfControls" document of the view, as XML text.
    virtual _bstr_t GetListOfControls() = 0;
    // False when no control of the view would take a "ControlData" element
    // with the tag (UpdateControls would change nothing); true when one
    // would, or when the view cannot tell (the default).
    virtual bool HasControlFor(const _bstr_t& /*tag*/) { return true; }
    virtual void RefreshEnabledStates() = 0;
};
