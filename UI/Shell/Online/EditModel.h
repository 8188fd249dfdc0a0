// The edit model of the online parameterization control. It binds the shared
// shell to the DTM for the online function: the Close button, the branding,
// the toolbar, the DTM state, the identity and consistency check at start,
// the reading of the shown view's parameters from the device, the cyclic
// refresh of the parameters the DTM marks as refreshing, the write-through of
// every accepted value, the device methods (through the embedded method
// proxy), the trend views of the process value and the loop current, a cache
// of views trimmed when window handles run short, and the deferred print
// request.
//
// Ownership: the model owns its parameter description factory and the timer
// view object; the consistency view and the trend views are registered with
// the controller, which owns and deletes them; the model finds the trend
// views by their ids when it needs them.
//
// Lives on: the control's apartment thread. Notification and event handlers
// catch every exception; refused reads and a refused start of the check are
// logged (Kr70WindowLog).
#pragma once

#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Descriptors/ParameterDescriptionFactory.h"
#include "UI/Shell/Core/EditModelCommon.h"
#include "UI/Shell/Core/MethodProxy.h"
#include "UI/Shell/Online/ConsistencyUploaderProxy.h"

#include "Platform/WinUser.h"

#include <deque>
#include <memory>
#include <vector>

class CTimerView;
class IActionArea;

// The print request that the model posts to the control window, so that it
// runs after the event that asked for it.
constexpr UINT UIM_PRINT_REQUEST = 0x9020;

class CEditModel : public CEditModelCommon
{
public:
    static constexpr int CloseButtonId = 100;
    static constexpr int DefaultCyclicInterval = 5000;
    // The history length that prunes the view cache whatever the handles, and
    // the entries it keeps.
    static constexpr std::size_t HistoryLimit = 20;
    static constexpr std::size_t KeptHistory = 5;
    static constexpr std::size_t RecentViews = 6;

    CEditModel();
    ~CEditModel() override;
    CEditModel(const CEditModel&) = delete;
    CEditModel& operator=(const CEditModel&) = delete;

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
    int GetCyclicInterval() const { return m_cyclicInterval; }
    // Parameter ids of the last loaded view marked refreshing, in document order.
    const std::vector<ULONG>& GetRefreshIds() const { return m_refreshIds; }
    // View ids, most recent activation first.
    const std::deque<LONG>& GetViewHistory() const { return m_viewHistory; }
    CTimerView* GetTimerView() const { return m_timerView.get(); }
    const CMethodProxy& GetMethodProxy() const { return m_methodProxy; }
    const CConsistencyUploaderProxy& GetConsistencyProxy() const { return m_consistencyProxy; }

    // The view data as the online interface shows it: every readable
    // parameter not editable, every write-only parameter editable with its
    // value marked not available; changes the document in place (null does
    // nothing).
    static void ApplyControlData(IXMLDOMDocument2Ptr viewData);
    // True when fewer than 5 percent of a handle quota remain, or the history
    // is long; a quota that cannot be read, or reads 0, counts as not low.
    bool IsHandleQuotaLow() const;

private:
    void BuildUserInterface();
    void SetUpActionArea();
    void ReadDtmState();
    void SetDtmState(const _bstr_t& state);
    void ReadCyclicTimeInterval();
    void CreateConsistencyView();
    void StartConsistencyCheck();
    // Ends the consistency layout when the DTM will not run the check.
    void AbandonConsistencyCheck(const char* reason);

    void LoadViewData(bool withReads);
    // Parameter ids of the view data marked refreshing, in document order.
    static std::vector<ULONG> RefreshIdsOf(IXMLDOMDocument2Ptr viewData);
    // Parameter ids of the view data the device can be asked for.
    static std::vector<ULONG> ReadIdsOf(IXMLDOMDocument2Ptr viewData);
    // Asks for one read per id; refused requests are logged in one entry.
    void ReadParameters(const std::vector<ULONG>& ids, const char* purpose);
    void CancelReads();
    void StartCyclicTimer();
    void StopCyclicTimer();
    void PruneViews();
    bool IsRecentView(LONG viewId) const;

    void OnDtmInfo(const _bstr_t& text);
    void OnParameterChanged(const _bstr_t& text);
    void ChartTrendValue(ULONG parameterId);
    void RefreshParameter(const _bstr_t& text);
    void RebuildCurrentView();
    void OnCloseButton();
    // Asks the DTM to have the frame close the control; Close comes back
    // when the request fails.
    void RequestClose(IActionArea* actionArea);
    // The DTM reports that the frame refused or failed the close request.
    void OnCloseRefused();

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
    bool ManageEditSession(LONG action, const _bstr_t& argument);

    std::unique_ptr<CParameterDescriptionFactory> m_descriptionFactory;
    CMethodProxy m_methodProxy;
    CConsistencyUploaderProxy m_consistencyProxy;
    CCustomControlFactory m_customControlFactory;
    bool m_isOnline = false;
    int m_cyclicInterval = DefaultCyclicInterval;
    std::vector<ULONG> m_refreshIds;
    std::deque<LONG> m_viewHistory;
    std::unique_ptr<CTimerView> m_timerView;
    // The user agreed to close while a device method ran: the release that
    // follows may go ahead (the method is cancelled when the model stops).
    bool m_closeConfirmed = false;
};
