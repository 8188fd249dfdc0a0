// The online control's Close button and the close request it makes: the
// frame closes the control in its own time, asked through the DTM.
//
// Rules: a click disables Close and asks the DTM to have the frame close the
// control, so that one click asks once. While a device method runs the user
// is asked first (yes/no, "no" the default); a "yes" is a confirmation that
// lets the release that follows go ahead (the method is cancelled when the
// model stops); a "no", or nobody to ask, leaves the control open and Close
// enabled. A request the DTM does not take, or one the frame refuses later,
// leaves the control open: the confirmation lapses and Close works again
// (after a refusal, only once no method or edit action owns the interface:
// its end gives the buttons back). A confirmation also lapses once the method
// no longer runs. Without a confirmation, a running method keeps the control
// from closing, with a message to the user.
//
// Lock: none; every call comes from the edit model's thread.
// Lives on: the control's apartment thread, as a member of the edit model.
// Reaches: the action area through the controller, the DTM's base services
// (the close request and the questions to the user) and the texts, all given
// at start (null after stop).
#pragma once

#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ComDef.h"

class IActionArea;
class ITextResource;
class IUIController;

class CCloseRequest
{
public:
    static constexpr int ButtonId = 100;

    void Bind(IUIController* controller, IDTMBaseServicesPtr baseServices, const _bstr_t& invokeId,
              ITextResource* texts);
    // Puts the Close button into the action area afresh.
    void AddButton();
    void RemoveButton();

    // The Close button was clicked.
    void OnButton(bool methodRunning);
    // Whether the control may close now; tells the user why not.
    bool CanClose(bool methodRunning);
    // The DTM reports that the frame refused or failed the close request.
    void OnRefused(bool methodRunning);
    // The method's state after a notification.
    void OnMethodState(bool methodRunning);

private:
    // Asks the DTM to have the frame close the control; Close comes back
    // when the request fails.
    void Request(IActionArea* actionArea);
    IActionArea* ActionArea() const;
    _bstr_t Text(const OLECHAR* key) const;

    IUIController* m_controller = nullptr;
    IDTMBaseServicesPtr m_baseServices;
    _bstr_t m_invokeId;
    ITextResource* m_texts = nullptr;
    // The user agreed to close while a device method ran.
    bool m_confirmed = false;
};
