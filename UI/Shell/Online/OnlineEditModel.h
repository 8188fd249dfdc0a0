// The edit model of the online parameterization control. It binds the shared
// shell to the DTM for the online function and coordinates its parts: the
// branding, the toolbar, the DTM state, the reading of the shown view's
// parameters from the device, the write-through of every accepted value, the
// device methods (through the embedded method proxy) and the deferred print
// request are its own; the Close button and its close request
// (CCloseRequest), the identity and consistency check at start
// (CConsistencyCheck, with the consistency proxy), the cyclic
// refresh (CCyclicRefresh), the trend views (CTrendViews) and the cache of
// views (the common model's CViewCache) are collaborators with headers of
// their own, each reaching only what it is given.
//
// Ownership: the model owns its parameter description factory and its
// collaborators (the cyclic refresh owns the timer view); the consistency
// view and the trend views are registered with the controller, which owns
// and deletes them; the trend views are found by their ids when needed.
//
// Lives on: the control's apartment thread. Notification and event handlers
// catch every exception; refused reads and a refused start of the check are
// logged (Kr70WindowLog).
#pragma once

#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Descriptors/ParameterDescriptionFactory.h"
#include "UI/Shell/Core/EditModelCommon.h"
#include "UI/Shell/Core/MethodProxy.h"
#include "UI/Shell/Online/AnswerDocuments.h"
#include "UI/Shell/Online/CloseRequest.h"
#include "UI/Shell/Online/ConsistencyCheck.h"
#include "UI/Shell/Online/ConsistencyUploaderProxy.h"
#include "UI/Shell/Online/CyclicRefresh.h"
#include "UI/Shell/Online/OnlineReads.h"
#include "UI/Shell/Online/TrendViews.h"

#include "Platform/WinUser.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class CTimerView;

// The print request that the model posts to the control window, so that it
// runs after the event that asked for it.
constexpr UINT UIM_PRINT_REQUEST = 0x9020;

class COnlineEditModel : public CEditModelCommon
{
public:
    static constexpr int CloseButtonId = CCloseRequest::ButtonId;
    static constexpr int DefaultCyclicInterval = CCyclicRefresh::DefaultInterval;

    COnlineEditModel();
    ~COnlineEditModel() override;
    COnlineEditModel(const COnlineEditModel&) = delete;
    COnlineEditModel& operator=(const COnlineEditModel&) = delete;

    // IUIEditModel
    void UpdateUI(LONG notificationId, const _bstr_t& text) override;
    void Start() override;
    void Stop() override;
    bool HandleEvent(CUIEventBase* event) override;
    bool IsEditingAllowed() override;
    bool CanClose() override;
    // A tick of the cyclic refresh (the timer view's): requests fresh values
    // of the refreshed parameters of the current view.
    void OnCyclicTimer();

    // IUIEventCallback
    bool OnAction(CActionEvent& event) override;
    bool OnCommand(CCommandEvent& event) override;
    bool OnViewActivated(CViewActivatedEvent& event) override;
    bool OnViewRequest(CViewRequestEvent& event) override;
    bool OnBitEnumSet(CBitEnumSetEvent& event) override;
    bool OnComboBoxSet(CComboBoxSetEvent& event) override;
    bool OnTextDataSet(CTextDataSetEvent& event) override;
    bool OnGenericSet(CGenericSetEvent& event) override;

    // True while the DTM's state is "Online".
    bool IsOnline() const { return m_isOnline; }
    int GetCyclicInterval() const { return m_cyclicRefresh.Interval(); }
    // Parameter ids of the last loaded view marked refreshing, in document order.
    const std::vector<ULONG>& GetRefreshIds() const { return m_cyclicRefresh.RefreshIds(); }
    CTimerView* GetTimerView() const { return m_cyclicRefresh.Timer(); }
    const CMethodProxy& GetMethodProxy() const { return m_methodProxy; }
    const CConsistencyUploaderProxy& GetConsistencyProxy() const { return m_consistencyProxy; }

    // The view data as the online interface shows it: every readable
    // parameter not editable, every write-only parameter editable with its
    // value marked not available; changes the document in place (null does
    // nothing).
    static void ApplyControlData(IXMLDOMDocument2Ptr viewData);

private:
    void BuildUserInterface();
    void SetUpActionArea();
    void ReadDtmState();
    void SetDtmState(const _bstr_t& state);

    void LoadViewData(bool withReads);

    void OnDtmInfo(const _bstr_t& text);
    void OnParameterChanged(const _bstr_t& text);
    void RefreshParameter(const _bstr_t& text);
    void RebuildCurrentView();
    bool IsMethodRunning() const;

    // Writes an accepted value through the DTM; an error text comes back in
    // the event. A write the DTM does not take fails the event too.
    void WriteValue(CUIEventBase& event, ULONG parameterId, const _bstr_t& tag, const _bstr_t& value);
    // The DTM refused to write the value it holds for the parameter: the
    // event fails, and the device's value is read back over the held one.
    void OnWriteRefused(CUIEventBase& event, ULONG parameterId, const _bstr_t& tag);
    // Writes the value `valueOf` gives under the event's tag (the parameter
    // id, read as a signed number when `signedTag`); a tag or value that does
    // not convert is logged as `failure`.
    template <class Event, class ValueOf>
    void WriteEventValue(Event& event, ValueOf valueOf, const char* failure, bool signedTag = false);

    std::unique_ptr<CParameterDescriptionFactory> m_descriptionFactory;
    CMethodProxy m_methodProxy;
    CConsistencyUploaderProxy m_consistencyProxy;
    CConsistencyCheck m_consistencyCheck;
    COnlineReads m_reads;
    CCustomControlFactory m_customControlFactory;
    CTrendViews m_trendViews;
    // The DTM's view data by view id and its descriptions by parameter id,
    // each parsed once per text.
    CAnswerDocuments m_viewDocuments;
    CAnswerDocuments m_descriptionDocuments;
    // The ids to refresh and to read of each view's kept view data, taken
    // when its text was parsed.
    struct ViewIds
    {
        std::vector<ULONG> refresh;
        std::vector<ULONG> read;
    };
    std::unordered_map<LONG, ViewIds> m_viewIds;
    bool m_isOnline = false;
    CCloseRequest m_close;
    // Last: its timer window goes before anything else of the model.
    CCyclicRefresh m_cyclicRefresh;
};
