// What the ActiveX core and the controller require of an edit model (the part
// of a control that knows the DTM). Base implementation: CEditModelBase.
//
// Lives on: the control's apartment thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"
#include "UI/Shell/Core/IInternalUpdateUI.h"

class CUIEventBase;
class IUIController;
class ITextResource;

class IUIEditModel : public IInternalUpdateUI
{
public:
    ~IUIEditModel() override = default;

    void UpdateUI(LONG notificationId, const _bstr_t& text) override = 0;
    // Keeps the DTM's optional services (asked on `dtm`, which may be null)
    // and the values handed over.
    virtual void Initialize(IUIController* controller, ITextResource* textResource, IUnknown* dtm,
                            const _bstr_t& invokeId, const _bstr_t& progId) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Double dispatch of the event to the model's IUIEventCallback.
    virtual bool HandleEvent(CUIEventBase* event) = 0;
    virtual void OnHelp(LONG viewId, ULONG helpContextId) = 0;
    virtual void SetFunctionCall(const _bstr_t& functionCall) = 0;
    virtual void SetUserLevel(const _bstr_t& userLevel) = 0;
    virtual bool IsEditingAllowed() = 0;
    virtual bool CanClose() = 0;
    virtual void OnViewStateChanged(LONG viewId) = 0;
};
