// A 400 x 20 band painted with a green gradient and its label in bold on top
// ("FdtStaticControl", made by the custom control factory). No value, no
// events. Its window is a plain static window that the embedded gradient
// painter subclasses.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "UI/Controls/Base/FdtControlBase.h"
#include "UI/Controls/Static/GradientStaticT.h"

#include "Platform/AtlWin.h"

class CFdtStaticControl : public CWindow, public CFdtControlBase
{
public:
    CFdtStaticControl(int controlId, IApplicationView* hostView, IUIController* controller);
    ~CFdtStaticControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override;
    // Enabled exactly while the controller allows editing; the painting
    // stays the same.
    void UpdateEnabledState() override;

    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;

private:
    CGradientStaticT m_gradient;
};
