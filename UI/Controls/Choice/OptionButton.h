// One radio button of an option control: a button that knows the tag of its
// choice and tells its control (the owner, not owned) when the user checks
// it.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/ControlButton.h"

#include "Platform/ComDef.h"

class CFdtOptionControl;

class COptionButton : public CControlButton
{
public:
    void SetTag(const _bstr_t& tag) { m_tag = tag; }
    _bstr_t GetTag() const { return m_tag; }
    void SetOwner(CFdtOptionControl* owner) { m_owner = owner; }

protected:
    void OnClick(HWND window) override;

private:
    _bstr_t m_tag;
    CFdtOptionControl* m_owner = nullptr;
};
