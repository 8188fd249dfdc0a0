// An entry picked in a combo box.
// CComboBoxSetEvent is what handlers see; raisers build CComboBoxSetEventImpl on their stack.
#pragma once

#include "UI/Contracts/Choice.h"
#include "UI/Contracts/Events/ControlEvent.h"

class CComboBoxSetEvent : public CControlEvent
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual CChoice GetChoice() const = 0;
    virtual LONG GetSelectedIndex() const = 0;

protected:
    explicit CComboBoxSetEvent(int type) : CControlEvent(type) {}
};

class CComboBoxSetEventImpl final : public CControlEventImpl<CComboBoxSetEvent>
{
public:
    CComboBoxSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const CChoice& choice, LONG selectedIndex);

    CChoice GetChoice() const override;
    LONG GetSelectedIndex() const override;

private:
    CChoice m_choice;
    LONG m_selectedIndex;
};
