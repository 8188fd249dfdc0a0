// A UI event: a small typed object with which a control, an area or the
// controller tells the edit model that the user did something. The raiser
// builds it on its own stack, dispatches it through IUIController and reads
// the outcome (error flag and message) back from it afterwards. The edit
// model receives it by double dispatch (Accept calls the one matching
// operation of IUIEventCallback).
//
// Lives on: the raiser's stack for one dispatch; handlers keep no reference.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IUIEventCallback;

// Event type numbers.
enum EUIEventType : int
{
    UIEventTextDataGet = 1,
    UIEventTextDataSet = 2,
    UIEventCommand = 3, // the button's number; a command event carries the number its raiser gives
    UIEventAction = 4,
    UIEventViewRequest = 5,
    UIEventComboBoxGet = 6,
    UIEventComboBoxSet = 7,
    UIEventBitEnumGet = 8,
    UIEventBitEnumSet = 9,
    UIEventViewActivated = 10,
    UIEventGenericSet = 11,
    UIEventOptionGet = 12,
    UIEventOptionSet = 13,
};

class CUIEventBase
{
public:
    virtual ~CUIEventBase() = default;

    // Calls the callback operation that matches the event's class and answers
    // its answer; a null callback answers false.
    virtual bool Accept(IUIEventCallback* callback) = 0;

    int GetType() const { return m_type; }
    bool HasError() const { return m_error; }
    // The handler's message when the error flag is set, else "".
    _bstr_t GetErrorMessage() const;
    // Called by handlers: refuses the event with a message (the last one counts).
    void SetError(const _bstr_t& message);

protected:
    explicit CUIEventBase(int type) : m_type(type) {}
    CUIEventBase(const CUIEventBase&) = default;
    CUIEventBase& operator=(const CUIEventBase&) = default;

    // A text of its own (copies of a _bstr_t share one buffer): the event's
    // texts are taken and handed out as such copies.
    static _bstr_t CopyText(const _bstr_t& text);

private:
    int m_type;
    bool m_error = false;
    _bstr_t m_message;
};
