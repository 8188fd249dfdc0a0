// An entry picked in a combo box.
// CComboBoxSetEvent is what handlers see; raisers build CComboBoxSetEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Choice.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CComboBoxSetEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual CChoice GetChoice() const = 0;
    virtual LONG GetSelectedIndex() const = 0;

protected:
    explicit CComboBoxSetEvent(int type) : CUIEventBase(type) {}
};

class CComboBoxSetEventImpl final : public CComboBoxSetEvent
{
public:
    CComboBoxSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const CChoice& choice, LONG selectedIndex);

    LONG GetViewId() const override;
    LONG GetControlId() const override;
    _bstr_t GetTag() const override;
    CChoice GetChoice() const override;
    LONG GetSelectedIndex() const override;

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
    CChoice m_choice;
    LONG m_selectedIndex;
};
