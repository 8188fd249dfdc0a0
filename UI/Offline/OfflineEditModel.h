// The edit model of the offline parameterization control: edits the DTM's
// working copy of the offline data set in an edit session (opened at start,
// ended at stop). Accepted values mark the session modified; OK and Apply
// hand the changes to the data set (EditActionApply), Cancel discards them
// (EditActionDiscard) after asking the user when there are changes. OK and Apply
// are disabled while the navigation tree shows an error state, and every
// command is disabled while a download or upload runs.
//
// An Apply that the DTM does not confirm keeps the changes marked modified,
// tells the user, and neither closes the control nor disables Apply.
//
// What the DTM holds decides: the control reads the DTM's state of the
// working copy (the item kOfflineEditStateItem: values typed or given back
// and not applied, the transfers accepted and not ended) when it opens, at
// every transfer's start and end, and before Apply and Cancel, and derives
// from it whether Apply is in reach, whether every command is out of reach
// (a transfer pending), and whether Cancel asks. Each transfer's end names
// its invoke id: the views are made anew only for the end of a transfer
// the control knew pending (a control opened just after a transfer ended
// may still hear that end). A DTM that does not tell its state leaves the
// control to its own count of the values typed and the transfers it saw start.
// The transfers it knows pending and the DTM's word on them are kept in its
// CTransferBook (TransferBook.h); the cache of views is the common model's.
//
// Lives on: the control's apartment thread. Without IParameterAccess only the
// toolbar is built and no session is opened; a notification or value event
// whose handling throws is dropped (the event still answers true).
#pragma once

#include "Contracts/UiKinds.h"
#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Descriptors/ParameterDescriptionFactory.h"
#include "UI/Shell/Core/EditModelCommon.h"
#include "UI/Offline/TransferBook.h"
#include "UI/Shell/Core/MethodProxy.h"

#include "Contracts/EditSessionActions.h"

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

class COfflineEditModel : public CEditModelCommon
{
public:
    static constexpr int OkButtonId = 100;
    static constexpr int CancelButtonId = 200;
    static constexpr int ApplyButtonId = 300;

    COfflineEditModel() : CEditModelCommon(kUiKindOffline, kFunctionOfflineParameterize) {}
    ~COfflineEditModel() override;

    // IUIEditModel
    void UpdateUI(LONG notificationId, const _bstr_t& text) override { OnNotification(notificationId, text); }
    void Start() override;
    void Stop() override;
    bool HandleEvent(CUIEventBase* event) override;
    void SetUserLevel(const _bstr_t& userLevel) override;
    bool CanClose() override;
    void OnViewStateChanged(LONG viewId) override;

    // IUIEventCallback
    bool OnAction(CActionEvent& event) override;
    bool OnCommand(CCommandEvent& event) override;
    bool OnViewActivated(CViewActivatedEvent& event) override;
    bool OnViewRequest(CViewRequestEvent& event) override;
    bool OnBitEnumSet(CBitEnumSetEvent& event) override;
    bool OnComboBoxSet(CComboBoxSetEvent& event) override;
    bool OnTextDataSet(CTextDataSetEvent& event) override;
    bool OnGenericSet(CGenericSetEvent& event) override;

    void OnNotification(LONG notificationId, const _bstr_t& text);

    // True after a value was accepted since the last apply or discard.
    bool IsModified() const { return m_modified; }
    LONG GetCurrentViewId() const { return m_currentViewId; }
    LONG GetPreviousViewId() const { return m_previousViewId; }
    const std::vector<unsigned long>& GetViewList() const { return m_viewList; }
    CMethodProxy& GetMethodProxy() { return m_methodProxy; }
    IDirectParameterAccess* GetParameterDescriptionFactory() const { return m_parameterDescriptionFactory.get(); }

private:
    void BuildUserInterface();
    void SetUpActionArea();
    void ShowDataSource();
    void LoadViewList();
    void RefreshViewData(LONG viewId);
    void RefreshCurrentView();
    void ReloadView(LONG viewId);
    void RebuildCurrentView();
    // Every view destroyed, the view list read again and the current view
    // shown anew (a new layout, the end of an upload).
    void RebuildAllViews();
    // After the action area was built anew: the locks in force again (all
    // commands while a transfer runs; OK and Apply while the tree shows an
    // error state) and Apply following the changes.
    void LockCommandsAgain();
    void EnableCommands(bool enable);
    void EnableActionButton(int id, bool enable);
    void OnDtmInfo(const _bstr_t& text);
    // Hands the changes to the data set; false (changes kept, user told)
    // when the DTM does not confirm them.
    bool Apply();
    // Sends one edited value; the DTM's refusal goes back into the event.
    void SetValue(CUIEventBase& event, const _bstr_t& tag, const _bstr_t& value);
    void ShowMessage(const OLECHAR* key);
    _bstr_t ViewLayout(LONG viewId);

    std::unique_ptr<CParameterDescriptionFactory> m_parameterDescriptionFactory;
    CMethodProxy m_methodProxy;
    CCustomControlFactory m_customControlFactory;
    bool m_modified = false;
    // Reads the DTM's state of the working copy; false when the DTM tells
    // none. The transfers it names pending join those the control knows.
    bool ReadDtmState();
    // A transfer is pending (the DTM's word; without it, one the control knows).
    bool TransfersPending() const { return m_transfers.Pending(); }
    // A transfer's start (its invoke id) or end (its words and invoke id).
    void OnTransferStarted(const _bstr_t& text);
    void OnTransferFinished(LONG notificationId, const _bstr_t& text);
    // The transfers this control knows pending and the DTM's word on them.
    CTransferBook m_transfers;
    std::vector<unsigned long> m_viewList;
    long m_previousViewId = 0;
    long m_currentViewId = 0;
    IUserInteractionPtr m_userInteraction;
};
