// The online edit model's part that follows the DTM's identity check and
// consistent upload (notifications 999, 150, 151, 141, 140, 142): it replaces
// the normal layout by the consistency view with a status text and a
// progress bar, keeps the user from stale data while the check runs, and
// loads the normal layout again from the DTM when it ends.
//
// Lives on: the control's user-interface thread.
// Failure behaviour: a progress text that is not a number, and failing DTM
// calls while the normal layout is restored, raise out of OnNotification.
#pragma once

#include "Platform/ComDef.h"
#include "Contracts/FrameworkInterfaces.h"

class CConsistencyView;
class ITextResource;
class IUIController;

class CConsistencyUploaderProxy
{
public:
    virtual ~CConsistencyUploaderProxy() = default;

    // `dtm` is any interface of the DTM object; IUserInteraction is asked on it.
    void Initialize(IUIController* controller, IUnknown* dtm, ITextResource* textResource, const _bstr_t& progId);
    // 0 idle, 1 consistency layout shown, 2 a check in progress.
    int GetState() const { return m_state; }
    // True when the notification is consumed.
    bool OnNotification(LONG id, const _bstr_t& text);
    // Loads the DTM's normal layout and shows the view of its first entry,
    // which the navigation tree selects.
    void RestoreLayout();

private:
    // Notification 140: the check's result ("success", "error" or another word), then the normal layout.
    void OnCheckFinished(const _bstr_t& result);
    void ShowConsistencyLayout();
    void Finish();
    void ShowKey(const char16_t* key);
    void SetProgress(int position);
    void ReportError();

    IUIController* m_controller = nullptr;
    IUserInteractionPtr m_userInteraction;
    ITextResource* m_textResource = nullptr;
    int m_state = 0;
    _bstr_t m_progId{u""};
    CConsistencyView* m_view = nullptr;
};
