// A message box shown to the user through the frame: builds an FDT
// user-message document (FDTUserMessageSchema), validates it, has the frame
// show it (IContainerServices::UserDialog) and, in the full form, returns
// the button the user pressed.
//
// Texts are put into the document through the DOM (never spliced into the
// XML text), so apostrophes, angle brackets and braces reach the frame as
// they were given.
//
// Lives on: the thread that shows the dialog; no lock. Users create one on
// the stack or keep one as a member.
//
// Failure behaviour: the short form passes every failure to its caller (a
// document that does not validate, a frame that refuses the dialog); the
// full form logs any failure at level 1 and answers MessageResult_nobutton.
#pragma once

#include "Common/FdtEnumConverter.h"
#include "Platform/ComDef.h"

class IContainerServices;

class CUserDialog
{
public:
    // Not owned; must outlive the dialog's calls.
    explicit CUserDialog(IContainerServices* containerServices);
    virtual ~CUserDialog() = default;

    // Short form: an OK button ("buttonsOk", default "buttonOk"); the answer is ignored.
    void ShowDialog(EMessageType messageType, const _bstr_t& title, const _bstr_t& text);
    // Full form: the pressed button (MessageResult_buttonOk = 4 ...), or
    // MessageResult_nobutton after any failure. A default button outside
    // 0-6 writes an empty messageDefault.
    EMessageResult ShowDialog(EMessageType messageType, const _bstr_t& title, const _bstr_t& text,
                              EMessageButtons buttons, EMessageDefault defaultButton);

private:
    // Steps shared by both forms: the document built from the template,
    // validated and shown; returns the frame's answer text.
    _bstr_t Show(const WCHAR* messageTemplate, EMessageType messageType, const _bstr_t& title, const _bstr_t& text,
                 const EMessageButtons* buttons, const EMessageDefault* defaultButton);

    IContainerServices* m_pContainerServices;
};
