// Common base of the online and offline edit models: keeps the DTM's service
// pointers and the values handed over at initialization, answers every event
// as not handled, and decides whether the user may edit (not an "observer",
// and the DTM accepted the control's registration).
//
// Lives on: the control's apartment thread. A DTM that offers neither
// service leaves both pointers null; derived models test them before use.
#pragma once

#include "Contracts/FrameworkInterfaces.h"
#include "UI/Shell/Core/IUIEditModel.h"
#include "UI/Contracts/Events/IUIEventCallback.h"

class CEditModelBase : public IUIEditModel, public IUIEventCallback
{
public:
    CEditModelBase() = default;
    ~CEditModelBase() override = default;

    CEditModelBase(const CEditModelBase&) = delete;
    CEditModelBase& operator=(const CEditModelBase&) = delete;

    // IUIEditModel
    void UpdateUI(LONG notificationId, const _bstr_t& text) override;
    void Initialize(IUIController* controller, ITextResource* textResource, IUnknown* dtm, const _bstr_t& invokeId,
                    const _bstr_t& progId) override;
    void Start() override;
    void Stop() override;
    bool HandleEvent(CUIEventBase* event) override;
    void OnHelp(LONG viewId, ULONG helpContextId) override;
    void SetFunctionCall(const _bstr_t& functionCall) override;
    void SetUserLevel(const _bstr_t& userLevel) override;
    bool IsEditingAllowed() override;
    bool CanClose() override;
    void OnViewStateChanged(LONG viewId) override;

    // IUIEventCallback: nothing is handled here.
    bool OnAction(CActionEvent& event) override;
    bool OnCommand(CCommandEvent& event) override;
    bool OnViewActivated(CViewActivatedEvent& event) override;
    bool OnViewRequest(CViewRequestEvent& event) override;
    bool OnBitEnumSet(CBitEnumSetEvent& event) override;
    bool OnComboBoxSet(CComboBoxSetEvent& event) override;
    bool OnTextDataSet(CTextDataSetEvent& event) override;
    bool OnGenericSet(CGenericSetEvent& event) override;
    bool OnOptionSet(COptionSetEvent& event) override;

    IUIController* GetController() const { return m_controller; }
    ITextResource* GetTextResource() const { return m_textResource; }

protected:
    // The DTM's text of a key through the base services; "##" and the key
    // without them or when the call fails.
    _bstr_t GetText(const _bstr_t& key);
    // The "functionId" attribute (in the FDT function namespace) of the
    // stored function-call document; "" when it has none.
    _bstr_t GetFunctionId();
    IDTMBaseServicesPtr GetBaseServices() const { return m_baseServices; }
    _bstr_t GetFunctionCall() const { return m_functionCall; }

    IUIController* m_controller = nullptr;
    IDTMEditModelServicesPtr m_editModelServices;
    IDTMBaseServicesPtr m_baseServices;
    _bstr_t m_invokeId;
    ITextResource* m_textResource = nullptr;
    _bstr_t m_functionCall;
    _bstr_t m_userLevel;
    _bstr_t m_progId;
};
