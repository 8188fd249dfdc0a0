// The hub of a parameterization control, as every view, area and parameter
// control sees it: events go to the edit model through it, texts come from
// its text resource, and it switches, registers and tears down the views.
//
// Lives on: the control's (the frame's) apartment thread; nothing is locked.
// Implemented by CUIController, one per control.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Messages.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class CUIEventBase;
class IApplicationView;
class IIdentificationArea;
class IActionArea;
class IStatusArea;
class IToolbarArea;
class INavigationArea;
class ITextResource;

class IUIController
{
public:
    virtual ~IUIController() = default;

    // Hands the event to the edit model while the controller reads busy;
    // answers the model's answer, false without a model.
    virtual bool DispatchEvent(CUIEventBase* event) = 0;
    // Makes the view the visible right pane; asks the edit model for it
    // first when it is not registered.
    virtual void ShowView(LONG viewId) = 0;
    virtual void UpdateView(LONG viewId, const _bstr_t& viewData) = 0;
    // The same from view data already parsed, so that a caller that reads
    // the data itself parses it once. Null does nothing.
    virtual void UpdateViewFromDocument(LONG viewId, IXMLDOMDocument2Ptr viewData)
    {
        if (viewData != nullptr)
            UpdateView(viewId, viewData->Getxml());
    }
    virtual void LoadLayout(const _bstr_t& layout) = 0;
    // False (the first view stays, the second is not deleted) when the id is taken.
    virtual bool AddView(LONG viewId, IApplicationView* view) = 0;
    virtual HWND GetMainWindow() = 0;
    virtual void DestroyAllViews() = 0;
    // Destroys the view's window and deletes the view; null does nothing.
    virtual void DestroyView(IApplicationView* view) = 0;
    virtual void RemoveView(LONG viewId) = 0;
    virtual LONG GetCurrentViewId() = 0;
    virtual IIdentificationArea* GetIdentificationArea() = 0;
    virtual IActionArea* GetActionArea() = 0;
    virtual IStatusArea* GetStatusArea() = 0;
    virtual IToolbarArea* GetToolbarArea() = 0;
    virtual INavigationArea* GetNavigationArea() = 0;
    virtual IApplicationView* GetView(LONG viewId) = 0;
    virtual void HideActionArea(bool hide) = 0;
    virtual void HideToolbar(bool hide) = 0;
    virtual void SetNavigationHidden(bool hidden) = 0;
    virtual bool IsNavigationHidden() = 0;
    virtual bool IsRegistered() = 0;
    virtual void SetRegistered(bool registered) = 0;
    virtual bool IsPrivateDialogEnabled() = 0;
    virtual void SetPrivateDialogEnabled(bool enabled) = 0;
    virtual void SetSplitterPosition(int pixels) = 0;
    // Share of the client width for the navigation pane; 0.0 = none.
    virtual void SetSplitterRatio(double ratio) = 0;
    virtual void ShowHelp(LONG viewId, ULONG helpContextId) = 0;
    // Refreshes every view's enabled states when the level changes.
    virtual void SetUserLevel(const _bstr_t& userLevel) = 0;
    virtual _bstr_t GetUserLevel() = 0;
    virtual bool IsEditingAllowed() = 0;
    virtual void RefreshAllViews() = 0;
    virtual void SetProgId(const _bstr_t& progId) = 0;
    virtual _bstr_t GetProgId() = 0;
    // A view's state (0 normal .. 4 not available) changed.
    virtual void OnViewStateChanged(LONG viewId, int state) = 0;
    virtual void SetTextResource(ITextResource* textResource) = 0;
    virtual ITextResource* GetTextResource() = 0;
    virtual void SetBroadcastToAllViews(bool broadcast) = 0;
    // True while an event is being dispatched (also while a nested one is).
    virtual bool IsBusy() = 0;
};
